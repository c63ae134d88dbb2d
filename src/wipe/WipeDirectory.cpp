#include "wipe/WipeDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include "core/Errors.h"
#include "encipher/FolderBatch.h"
#include "platform/Folder.h"
#include "wipe/WipeFile.h"
#include "wipe/WipeName.h"

namespace quenzel::wipe {

namespace {

std::string NameOf(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// Renames the folder called name inside parent to a throw-away name and
// removes it; false when it stays.
bool RenameAndRemove(const platform::Folder& parent, const std::string& name,
                     core::Feedback& feedback) {
    const std::string newName = WipeName();
    if (!platform::RenameWithoutReplacing(parent.Fd(), name, parent.Fd(), newName)) {
        // Under its old name; a failure here is not reported.
        return unlinkat(parent.Fd(), name.c_str(), AT_REMOVEDIR) == 0;
    }
    if (unlinkat(parent.Fd(), newName.c_str(), AT_REMOVEDIR) != 0) {
        feedback.LogLine("Directory " + platform::JoinPath(parent.Path(), newName) +
                         " was not removed");
        return false;
    }
    return true;
}

// Removes the folders below folder, deepest first; counts those that stay.
int RemoveSubfolders(const platform::Folder& folder, core::Feedback& feedback) {
    std::vector<platform::FolderEntry> entries;
    folder.List(entries);
    int stayed = 0;
    for (const auto& entry : entries) {
        if (entry.kind != platform::EntryKind::Folder || entry.name.front() == '.') {
            continue;
        }
        if (auto child = folder.OpenChild(entry.name)) {
            stayed += RemoveSubfolders(*child, feedback);
        }
        stayed += RenameAndRemove(folder, entry.name, feedback) ? 0 : 1;
    }
    return stayed;
}

bool SameEntry(int dirFd, const std::string& name, int fd) {
    struct stat entry {};
    struct stat open {};
    return fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(fd, &open) == 0 && entry.st_dev == open.st_dev && entry.st_ino == open.st_ino;
}

}  // namespace

int RemoveTree(const platform::Folder& folder, core::Feedback& feedback) {
    int stayed = RemoveSubfolders(folder, feedback);
    // The top folder is renamed through its parent, and only while the name
    // there still leads to the folder that was walked.
    try {
        const auto parent = platform::Folder::Open(platform::ParentFolderOf(folder.Path()));
        const std::string name = NameOf(folder.Path());
        if (SameEntry(parent.Fd(), name, folder.Fd())) {
            return stayed + (RenameAndRemove(parent, name, feedback) ? 0 : 1);
        }
    } catch (const core::EFileError&) {
    }
    feedback.LogLine("Directory " + folder.Path() + " was not removed");
    return stayed + 1;
}

WipeSummary WipeDirectory(const std::string& folder, core::Feedback& feedback,
                          const encipher::BatchOptions& options) {
    feedback.SetStatusText("Wiping");
    feedback.ClearLog();
    const auto tree = encipher::CollectBatch(folder, feedback);
    WipeSummary summary;
    summary.found = static_cast<int>(tree.files.size());
    std::atomic<int> wiped{0};
    const auto end = encipher::ForEachFreeFile(
        tree, feedback, options, [&](size_t, const std::string& path, core::Feedback& out) {
            out.LogLine("Starting wiping of: " + path);
            if (WipeFile(path, &*tree.root)) {
                out.LogLine("Completed wiping of: " + path);
                ++wiped;
            }
        });
    summary.wiped = wiped.load();
    summary.locked = end.locked;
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
    feedback.SetStatusText("Done");
    return summary;
}

}  // namespace quenzel::wipe
