#include "wipe/RemoveTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/FileIo.h"
#include "wipe/WipeName.h"

namespace quenzel::wipe {

namespace {

std::string NameOf(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

void LogNotRemoved(const std::string& path, core::Feedback& feedback) {
    feedback.LogLine(core::Fill(core::Tr("Directory %1 was not removed"), {path}));
}

bool Rename(const platform::Folder& parent, const std::string& from, const std::string& to) {
    return platform::RenameWithoutReplacing(parent.Fd(), from, parent.Fd(), to);
}

bool Remove(const platform::Folder& parent, const std::string& name) {
    return platform::Io().UnlinkAt(parent.Fd(), name, AT_REMOVEDIR) == 0;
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

}  // namespace quenzel::wipe
