#include "batch/FolderWalk.h"

#include <cerrno>
#include <cstring>

#include "core/Errors.h"

namespace quenzel::batch {

namespace {

void Collect(const platform::Folder& folder, const UnreadableFolder& onUnreadable,
             std::vector<std::string>& list) {
    std::vector<platform::FolderEntry> entries;
    if (!folder.List(entries) && onUnreadable) {
        onUnreadable("Cannot read folder " + folder.Path() + ": " + std::strerror(errno));
    }
    const uint64_t mount = folder.MountId();
    for (const auto& entry : entries) {
        if (entry.name.front() == '.') {
            continue;
        }
        if (entry.kind == platform::EntryKind::Folder) {
            if (auto child = folder.OpenChild(entry.name)) {
                // Like rm --one-file-system: a disk mounted inside the tree is not part of it.
                if (child->MountId() != mount) {
                    if (onUnreadable) {
                        onUnreadable(MountPointSkippedLine(child->Path()));
                    }
                    continue;
                }
                Collect(*child, onUnreadable, list);
            } else if (onUnreadable && errno != ELOOP && errno != ENOTDIR) {
                // A folder turned into something else meanwhile is passed over quietly.
                onUnreadable("Cannot read folder " + platform::JoinPath(folder.Path(), entry.name) +
                             ": " + std::strerror(errno));
            }
        } else if (entry.kind == platform::EntryKind::File) {
            list.push_back(platform::JoinPath(folder.Path(), entry.name));
        }
    }
}

std::optional<platform::Folder> OpenTopFolder(const std::string& folder,
                                              const UnreadableFolder& onUnreadable) {
    try {
        return platform::Folder::Open(folder);
    } catch (const core::EFileError& e) {
        if (onUnreadable) {
            onUnreadable(e.what());
        }
        return std::nullopt;
    }
}

}  // namespace

std::string MountPointSkippedLine(const std::string& folder) {
    return "Skipped " + folder + ": another file system is mounted there";
}

std::vector<std::string> CollectFiles(const platform::Folder& folder,
                                      const UnreadableFolder& onUnreadable) {
    std::vector<std::string> list;
    Collect(folder, onUnreadable, list);
    return list;
}

std::vector<std::string> CollectFiles(const std::string& folder,
                                      const UnreadableFolder& onUnreadable) {
    const auto root = OpenTopFolder(folder, onUnreadable);
    return root ? CollectFiles(*root, onUnreadable) : std::vector<std::string>{};
}

CollectedTree CollectBatch(std::string folder, core::Feedback& feedback) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const UnreadableFolder report = [&](const std::string& message) { feedback.LogLine(message); };
    CollectedTree tree;
    tree.root = OpenTopFolder(folder, report);
    if (tree.root) {
        tree.files = CollectFiles(*tree.root, report);
    }
    const auto count = static_cast<int64_t>(tree.files.size());
    feedback.SetTotalProgress(count, 0);
    if (tree.files.empty()) {
        feedback.LogLine("There are no files in " + folder);
    } else {
        feedback.LogLine("Found " + std::to_string(count) + " files in " + folder);
    }
    return tree;
}

}  // namespace quenzel::batch
