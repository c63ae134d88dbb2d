#include "wipe/WipeDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include "encipher/FolderBatch.h"
#include "platform/Folder.h"
#include "wipe/WipeFile.h"
#include "wipe/WipeName.h"

namespace quenzel::wipe {

namespace {

std::string ParentOf(const std::string& folder) {
    const auto slash = folder.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string NameOf(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// Empties the folder called name inside parent of its subfolders, then renames
// and removes it. Counts the folders that stay.
int RemoveTreeAt(const platform::Folder& parent, const std::string& name,
                 core::Feedback& feedback) {
    int stayed = 0;
    if (auto folder = parent.OpenChild(name)) {
        std::vector<platform::FolderEntry> entries;
        folder->List(entries);
        for (const auto& entry : entries) {
            if (entry.kind == platform::EntryKind::Folder && entry.name.front() != '.') {
                stayed += RemoveTreeAt(*folder, entry.name, feedback);
            }
        }
    }
    const std::string newName = WipeName();
    if (renameat2(parent.Fd(), name.c_str(), parent.Fd(), newName.c_str(), RENAME_NOREPLACE) != 0) {
        // Under its old name; a failure here is not reported.
        if (unlinkat(parent.Fd(), name.c_str(), AT_REMOVEDIR) != 0) {
            ++stayed;
        }
        return stayed;
    }
    if (unlinkat(parent.Fd(), newName.c_str(), AT_REMOVEDIR) != 0) {
        feedback.LogLine("Directory " + platform::JoinPath(parent.Path(), newName) +
                         " was not removed");
        ++stayed;
    }
    return stayed;
}

}  // namespace

int RemoveTree(const std::string& folder, core::Feedback& feedback) {
    const auto parent = platform::Folder::Open(ParentOf(folder));
    return RemoveTreeAt(parent, NameOf(folder), feedback);
}

WipeSummary WipeDirectory(const std::string& folder, core::Feedback& feedback,
                          const encipher::BatchOptions& options) {
    feedback.SetStatusText("Wiping");
    feedback.ClearLog();
    const auto tree = encipher::CollectBatch(folder, feedback);
    WipeSummary summary;
    summary.found = static_cast<int>(tree.files.size());
    std::atomic<int> wiped{0};
    const auto end = encipher::ForEachFreeFile(tree, feedback, options,
                                               [&](const std::string& path, core::Feedback& out) {
                                                   out.LogLine("Starting wiping of: " + path);
                                                   if (WipeFile(path, &*tree.root)) {
                                                       out.LogLine("Completed wiping of: " + path);
                                                       ++wiped;
                                                   }
                                               });
    summary.wiped = wiped.load();
    summary.locked = end.locked;
    summary.stopped = end.stopped;
    if (end.stopped) {
        // The folders still hold the files not wiped: they keep their names.
        feedback.LogLine("Wipe stopped");
        feedback.SetStatusText("Stopped");
        return summary;
    }
    if (tree.root) {
        summary.foldersNotRemoved = RemoveTree(tree.root->Path(), feedback);
    }
    feedback.LogLine("Wipe completed");
    feedback.SetStatusText("Done");
    return summary;
}

}  // namespace quenzel::wipe
