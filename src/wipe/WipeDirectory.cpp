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
#include "core/Translate.h"
#include "platform/Folder.h"
#include "wipe/WipeFile.h"

namespace quenzel::wipe {

std::string LeftoverStatus(int files, int folders) {
    const auto n = [](int count) { return static_cast<unsigned long>(count); };
    const std::string filesText =
        core::Fill(core::TrN("%1 file", "%1 files", n(files)), {std::to_string(files)});
    const std::string foldersText =
        core::Fill(core::TrN("%1 folder", "%1 folders", n(folders)), {std::to_string(folders)});
    // Translators: a status after a wipe: "2 files and 1 folder not removed".
    if (files > 0 && folders > 0) {
        return core::Fill(core::Tr("%1 and %2 not removed"), {filesText, foldersText});
    }
    if (files > 0 || folders > 0) {
        return core::Fill(core::Tr("%1 not removed"), {files > 0 ? filesText : foldersText});
    }
    return core::Tr("Done");
}

namespace {

// Why the file at index cannot be taken by the loop, said before the loop's
// open would call it "locked": its folder or the entry changed since the walk.
std::optional<std::string> WhyNotThere(const batch::CollectedTree& tree, size_t index) {
    std::shared_ptr<const platform::Folder> folder;
    try {
        folder = tree.folders->Get(tree.folderOf[index]);
    } catch (const core::EFileError&) {
        return core::Tr("its folder was moved, removed or replaced");
    }
    struct stat st {};
    if (fstatat(folder->Fd(), tree.Name(index).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? core::Tr("it was removed") : std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return core::Tr("it is now a link");
    }
    if (!S_ISREG(st.st_mode)) {
        return core::Tr("it is no longer a regular file");
    }
    // The loop's open would fail on these too, and call the file locked.
    const int dirFd = folder->Fd();
    const std::string name = tree.Name(index);
    if (faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EROFS) {
        return core::Tr("it lies on a read-only file system");
    }
    // Its owner gets the write permission back when it lacks it.
    const bool writable =
        st.st_uid == geteuid() || faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) == 0;
    if (!writable || faccessat(dirFd, name.c_str(), R_OK, AT_EACCESS) != 0) {
        return core::Tr("it cannot be opened for writing by this user");
    }
    return std::nullopt;
}

}  // namespace

WipeSummary WipeDirectory(const std::string& folder, core::Feedback& feedback,
                          const batch::BatchOptions& options) {
    feedback.SetStatusText(core::Tr("Wiping"));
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
                out.LogLine(core::Fill(core::Tr("Skipping %1: the same file as %2"),
                                       {path, tree.files[firstNames[i]]}));
                ++sameFile;
                return false;
            }
            if (const auto why = WhyNotThere(tree, i)) {
                out.LogLine(core::Fill(core::Tr("Cannot wipe \"%1\": %2"), {path, *why}));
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
                        throw core::EFileError(
                            path, core::Fill(core::Tr("Cannot wipe \"%1\": its folder was moved, "
                                                      "removed or replaced"),
                                             {path}));
                    }
                    continue;  // that name is gone with its folder
                }
                names.push_back({held.back().get(), tree.Name(n), tree.files[n]});
            }
            if (listed[i] != batch::FileIdentity{} && file.Identity() != listed[i]) {
                throw core::EFileError(
                    path, core::Fill(core::Tr("Cannot wipe \"%1\": it was replaced since its "
                                              "folder was listed"),
                                     {path}));
            }
            try {
                WipeOpenFile(file, std::move(names), {.feedback = &out, .mount = mount}, [&] {
                    out.LogLine(core::Fill(core::Tr("Starting wiping of: %1"), {path}));
                });
            } catch (const core::EInterrupted&) {
                out.LogLine(StoppedWipingLine(path));
                throw;
            }
            out.LogLine(core::Fill(core::Tr("Completed wiping of: %1"), {path}));
            ++wiped;
        });
    summary.wiped = wiped.load();
    summary.locked = end.locked;
    summary.failed = end.failed + refused.load();
    summary.sameFile = sameFile.load();
    summary.stopped = end.stopped;
    if (end.stopped) {
        // The folders still hold the files not wiped: they keep their names.
        feedback.LogLine(core::Tr("Wipe stopped"));
        feedback.SetStatusText(core::Tr("Stopped"));
        return summary;
    }
    if (tree.root) {
        summary.foldersNotRemoved = RemoveTree(*tree.root, feedback);
    }
    feedback.LogLine(core::Tr("Wipe completed"));

    feedback.SetStatusText(
        LeftoverStatus(summary.locked + summary.failed, summary.foldersNotRemoved));
    return summary;
}

}  // namespace quenzel::wipe
