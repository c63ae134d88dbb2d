#include "wipe/WipeDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "batch/FreeFileLoop.h"
#include "batch/SameFileNames.h"
#include "core/Errors.h"
#include "platform/Folder.h"
#include "wipe/WipeFile.h"

namespace quenzel::wipe {

std::string LeftoverStatus(int files, int folders) {
    auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (files > 0 && folders > 0) {
        return count(files, "file", "files") + " and " + count(folders, "folder", "folders") +
               " not removed";
    }
    if (files > 0 || folders > 0) {
        return files > 0 ? count(files, "file", "files") + " not removed"
                         : count(folders, "folder", "folders") + " not removed";
    }
    return "Done";
}

namespace {

// Why the file at index cannot be taken by the loop, said before the loop's
// open would call it "locked": its folder or the entry changed since the walk.
std::optional<std::string> WhyNotThere(const batch::CollectedTree& tree, size_t index) {
    std::shared_ptr<const platform::Folder> folder;
    try {
        folder = tree.folders->Get(tree.folderOf[index]);
    } catch (const core::EFileError&) {
        return "its folder was moved, removed or replaced";
    }
    struct stat st {};
    if (fstatat(folder->Fd(), tree.Name(index).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? "it was removed" : std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return "it is now a link";
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is no longer a regular file";
    }
    // The loop's open would fail on these too, and call the file locked.
    const int dirFd = folder->Fd();
    const std::string name = tree.Name(index);
    if (faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EROFS) {
        return "it lies on a read-only file system";
    }
    // Its owner gets the write permission back when it lacks it.
    const bool writable =
        st.st_uid == geteuid() || faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) == 0;
    if (!writable || faccessat(dirFd, name.c_str(), R_OK, AT_EACCESS) != 0) {
        return "it cannot be opened for writing by this user";
    }
    return std::nullopt;
}

}  // namespace

WipeSummary WipeDirectory(const std::string& folder, core::Feedback& feedback,
                          const batch::BatchOptions& options) {
    feedback.SetStatusText("Wiping");
    feedback.ClearLog();
    const auto tree = batch::CollectBatch(folder, feedback);
    WipeSummary summary;
    summary.found = static_cast<int>(tree.files.size());
    summary.unreadable = !tree.root;
    const auto listed = batch::ListedIdentities(tree);
    // A file with several names is one file: wiped once under its first name,
    // which takes the others away with it. Two workers on it would each find
    // the other's lock.
    const auto firstNames = batch::FirstNames(listed);
    const auto laterNames = batch::LaterNames(firstNames);
    const std::optional<uint64_t> mount =
        tree.root ? std::optional<uint64_t>(tree.root->MountId()) : std::nullopt;
    std::atomic<int> wiped{0};
    std::atomic<int> refused{0};
    std::atomic<int> sameFile{0};
    const auto end = batch::ForEachFreeOpenFile(
        tree, feedback, options,
        [&](size_t i, const std::string& path, core::Feedback& out) {
            if (firstNames[i] != i) {
                out.LogLine("Skipping " + path + ": the same file as " + tree.files[firstNames[i]]);
                ++sameFile;
                return false;
            }
            if (const auto why = WhyNotThere(tree, i)) {
                out.LogLine("Cannot wipe \"" + path + "\": " + *why);
                ++refused;
                return false;
            }
            return true;
        },
        [&](size_t i, const std::string& path, platform::File& file, core::Feedback& out) {
            // Each name by its folder's descriptor, never again from the top.
            std::vector<std::shared_ptr<const platform::Folder>> held;
            std::vector<WipedName> names;
            std::vector<size_t> indices{i};
            indices.insert(indices.end(), laterNames[i].begin(), laterNames[i].end());
            for (const size_t n : indices) {
                try {
                    held.push_back(tree.folders->Get(tree.folderOf[n]));
                } catch (const core::EFileError&) {
                    if (n == i) {
                        throw core::EFileError(path, "Cannot wipe \"" + path +
                                                         "\": its folder was moved, removed or "
                                                         "replaced");
                    }
                    continue;  // that name is gone with its folder
                }
                names.push_back({held.back().get(), tree.Name(n), tree.files[n]});
            }
            if (listed[i] != batch::FileIdentity{} && file.Identity() != listed[i]) {
                throw core::EFileError(path, "Cannot wipe \"" + path +
                                                 "\": it was replaced since its folder was "
                                                 "listed");
            }
            try {
                WipeOpenFile(file, std::move(names), {.feedback = &out, .mount = mount},
                             [&] { out.LogLine("Starting wiping of: " + path); });
            } catch (const core::EInterrupted&) {
                out.LogLine(StoppedWipingLine(path));
                throw;
            }
            out.LogLine("Completed wiping of: " + path);
            ++wiped;
        });
    summary.wiped = wiped.load();
    summary.locked = end.locked;
    summary.failed = end.failed + refused.load();
    summary.sameFile = sameFile.load();
    summary.stopped = end.stopped;
    if (end.stopped) {
        // The folders still hold the files not wiped: they keep their names.
        feedback.LogLine("Wipe stopped");
        feedback.SetStatusText("Stopped");
        return summary;
    }
    if (tree.root) {
        summary.foldersNotRemoved = RemoveTree(*tree.root, feedback);
    }
    feedback.LogLine("Wipe completed");
    feedback.SetStatusText(
        LeftoverStatus(summary.locked + summary.failed, summary.foldersNotRemoved));
    return summary;
}

}  // namespace quenzel::wipe
