#include "wipe/WipeDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "batch/FreeFileLoop.h"
#include "batch/SameFileNames.h"
#include "core/Errors.h"
#include "platform/Folder.h"
#include "platform/OpenFiles.h"
#include "wipe/WipeFile.h"
#include "wipe/WipeName.h"

namespace quenzel::wipe {

namespace {

std::string NameOf(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::function<bool(const std::string&)> gKeepsItsPlace;

void LogNotRemoved(const std::string& path, core::Feedback& feedback) {
    feedback.LogLine("Directory " + path + " was not removed");
}

bool Rename(const platform::Folder& parent, const std::string& from, const std::string& to) {
    if (gKeepsItsPlace && gKeepsItsPlace(platform::JoinPath(parent.Path(), from))) {
        errno = EBUSY;
        return false;
    }
    return platform::RenameWithoutReplacing(parent.Fd(), from, parent.Fd(), to);
}

bool Remove(const platform::Folder& parent, const std::string& name) {
    if (gKeepsItsPlace && gKeepsItsPlace(platform::JoinPath(parent.Path(), name))) {
        errno = EBUSY;
        return false;
    }
    return unlinkat(parent.Fd(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool SameEntry(int dirFd, const std::string& name, int fd) {
    struct stat entry {};
    struct stat open {};
    return fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(fd, &open) == 0 && entry.st_dev == open.st_dev && entry.st_ino == open.st_ino;
}

// Whether the open folder holds nothing at all, hidden and special entries included.
bool HoldsNothing(const platform::Folder& folder) {
    std::vector<platform::FolderEntry> entries;
    return folder.List(entries) && entries.empty();
}

// Renames the emptied folder called name inside parent to a throw-away name and
// removes it; false when it stays, which is logged under the name it has then.
// Something put into it meanwhile sends it back to its own name.
bool RenameAndRemove(const platform::Folder& parent, const std::string& name,
                     core::Feedback& feedback) {
    const std::string newName = WipeName();
    if (!Rename(parent, name, newName)) {
        if (Remove(parent, name)) {
            return true;
        }
        LogNotRemoved(platform::JoinPath(parent.Path(), name), feedback);
        return false;
    }
    if (Remove(parent, newName)) {
        return true;
    }
    const bool back = Rename(parent, newName, name);
    LogNotRemoved(platform::JoinPath(parent.Path(), back ? name : newName), feedback);
    return false;
}

// Removes the folder open as folder, called name inside parent, once nothing
// below it stays; a folder that keeps anything (a file left, a hidden entry, a
// mount point below) keeps its name too, so that what stays is where the user
// left it. Returns how many folders stayed, this one included.
int RemoveEmptied(const platform::Folder& parent, const std::string& name,
                  const platform::Folder& folder, int foldersLeftBelow, core::Feedback& feedback) {
    if (foldersLeftBelow > 0 || !HoldsNothing(folder) ||
        !SameEntry(parent.Fd(), name, folder.Fd())) {
        LogNotRemoved(folder.Path(), feedback);
        return foldersLeftBelow + 1;
    }
    return RenameAndRemove(parent, name, feedback) ? 0 : 1;
}

// Removes the folders below folder, deepest first, and gives how many stayed.
// A mount point below is left as it is, and so is every folder on the way to
// it: the disk mounted there stays where the user put it.
int RemoveSubfolders(const platform::Folder& folder, core::Feedback& feedback) {
    std::vector<platform::FolderEntry> entries;
    folder.List(entries);
    const uint64_t mount = folder.MountId();
    int left = 0;
    for (const auto& entry : entries) {
        if (entry.kind != platform::EntryKind::Folder || entry.name.front() == '.') {
            continue;
        }
        auto child = folder.OpenChild(entry.name);
        if (!child) {
            left += RenameAndRemove(folder, entry.name, feedback) ? 0 : 1;
        } else if (child->MountId() != mount) {
            LogNotRemoved(child->Path(), feedback);
            ++left;
        } else {
            const int below = RemoveSubfolders(*child, feedback);
            left += RemoveEmptied(folder, entry.name, *child, below, feedback);
        }
    }
    return left;
}

}  // namespace

int RemoveTree(const platform::Folder& folder, core::Feedback& feedback) {
    const int left = RemoveSubfolders(folder, feedback);
    // The top folder is renamed through its parent, and only while the name
    // there still leads to the folder that was walked.
    try {
        const auto parent = platform::Folder::Open(platform::ParentFolderOf(folder.Path()));
        return RemoveEmptied(parent, NameOf(folder.Path()), folder, left, feedback);
    } catch (const core::EFileError&) {
    }
    LogNotRemoved(folder.Path(), feedback);
    return left + 1;
}

void SetFolderKeepsItsPlaceForTesting(std::function<bool(const std::string& path)> keeps) {
    gKeepsItsPlace = std::move(keeps);
}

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
    const auto others = platform::OpenFiles::OfOtherProcesses();
    WipeSummary summary;
    summary.found = static_cast<int>(tree.files.size());
    summary.unreadable = !tree.root;
    const auto listed = batch::ListedIdentities(tree);
    // A file with several names is one file: wiped once under its first name,
    // which takes the others away with it. Two workers on it would each find
    // the other's lock.
    const auto firstNames = batch::FirstNames(listed);
    std::vector<std::vector<size_t>> laterNames(tree.files.size());
    for (size_t i = 0; i < firstNames.size(); ++i) {
        if (firstNames[i] != i) {
            laterNames[firstNames[i]].push_back(i);
        }
    }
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
                WipeOpenFile(file, std::move(names), {nullptr, &others, &out, mount},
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
