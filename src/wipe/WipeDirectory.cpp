#include "wipe/WipeDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "core/Errors.h"
#include "batch/FreeFileLoop.h"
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

// Renames the folder called name inside parent to a throw-away name and
// removes it; false when it stays, which is logged under the name it has then.
bool RenameAndRemove(const platform::Folder& parent, const std::string& name,
                     core::Feedback& feedback) {
    const std::string newName = WipeName();
    const std::string& kept = Rename(parent, name, newName) ? newName : name;
    if (!Remove(parent, kept)) {
        LogNotRemoved(platform::JoinPath(parent.Path(), kept), feedback);
        return false;
    }
    return true;
}

// What a subtree left behind.
struct Leftovers {
    int folders = 0;
    bool holdsMountPoint = false;  // then no folder on the way to it is renamed
};

// Removes the folders below folder, deepest first. A mount point below is left
// as it is, and so is every folder on the way to it, under its own name: the
// disk mounted there stays where the user put it.
Leftovers RemoveSubfolders(const platform::Folder& folder, core::Feedback& feedback) {
    std::vector<platform::FolderEntry> entries;
    folder.List(entries);
    const uint64_t mount = folder.MountId();
    Leftovers left;
    for (const auto& entry : entries) {
        if (entry.kind != platform::EntryKind::Folder || entry.name.front() == '.') {
            continue;
        }
        auto child = folder.OpenChild(entry.name);
        if (child) {
            const bool mountPoint = child->MountId() != mount;
            const Leftovers inner =
                mountPoint ? Leftovers{0, true} : RemoveSubfolders(*child, feedback);
            left.folders += inner.folders;
            if (inner.holdsMountPoint) {
                LogNotRemoved(child->Path(), feedback);
                ++left.folders;
                left.holdsMountPoint = true;
                continue;
            }
        }
        left.folders += RenameAndRemove(folder, entry.name, feedback) ? 0 : 1;
    }
    return left;
}

bool SameEntry(int dirFd, const std::string& name, int fd) {
    struct stat entry {};
    struct stat open {};
    return fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(fd, &open) == 0 && entry.st_dev == open.st_dev && entry.st_ino == open.st_ino;
}

}  // namespace

int RemoveTree(const platform::Folder& folder, core::Feedback& feedback) {
    const Leftovers left = RemoveSubfolders(folder, feedback);
    // The top folder is renamed through its parent, and only while the name
    // there still leads to the folder that was walked.
    if (!left.holdsMountPoint) {
        try {
            const auto parent = platform::Folder::Open(platform::ParentFolderOf(folder.Path()));
            const std::string name = NameOf(folder.Path());
            if (SameEntry(parent.Fd(), name, folder.Fd())) {
                return left.folders + (RenameAndRemove(parent, name, feedback) ? 0 : 1);
            }
        } catch (const core::EFileError&) {
        }
    }
    LogNotRemoved(folder.Path(), feedback);
    return left.folders + 1;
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

WipeSummary WipeDirectory(const std::string& folder, core::Feedback& feedback,
                          const batch::BatchOptions& options) {
    feedback.SetStatusText("Wiping");
    feedback.ClearLog();
    const auto tree = batch::CollectBatch(folder, feedback);
    const auto others = platform::OpenFiles::OfOtherProcesses();
    WipeSummary summary;
    summary.found = static_cast<int>(tree.files.size());
    std::atomic<int> wiped{0};
    const auto end = batch::ForEachFreeFile(
        tree, feedback, options, [&](size_t, const std::string& path, core::Feedback& out) {
            out.LogLine("Starting wiping of: " + path);
            try {
                WipeFile(path, {&*tree.root, &others, &out});
            } catch (const core::EInterrupted&) {
                out.LogLine(StoppedWipingLine(path));
                throw;
            }
            out.LogLine("Completed wiping of: " + path);
            ++wiped;
        });
    summary.wiped = wiped.load();
    summary.locked = end.locked;
    summary.failed = end.failed;
    summary.stopped = end.stopped;
    summary.unreadable = !tree.root;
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
    feedback.SetStatusText(LeftoverStatus(summary.locked + summary.failed, summary.foldersNotRemoved));
    return summary;
}

}  // namespace quenzel::wipe
