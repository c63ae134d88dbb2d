/*
 * Walks a folder tree through open descriptors and gathers its files, and for a batch also the
 * tables that tie each file to its folder. Collect recurses and appends to the vectors a WalkSink
 * refers to: CollectFiles asks for paths alone, while CollectBatch fills all four and hands folder
 * paths and identities to a FolderDescriptors. Folders that are not entered go to a callback,
 * which CollectBatch uses to log and count them.
 */
#include "batch/FolderWalk.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/Errors.h"
#include "core/Translate.h"

namespace quenzel::batch {

namespace {

// Where the walk puts what it finds; folders and folderOf are left alone
// when null.
struct WalkSink {
    std::vector<std::string>& files;
    std::vector<std::string>* folders = nullptr;
    // Grows in step with files, one entry per file, as folderIds does with folders.
    std::vector<uint32_t>* folderOf = nullptr;
    std::vector<FolderIdentity>* folderIds = nullptr;
};

void Collect(const platform::Folder& folder, const std::string& relative,
             const UnreadableFolder& onUnreadable, WalkSink& sink) {
    std::vector<platform::FolderEntry> entries;
    // A failed listing does not end the visit: entries already delivered are still walked, and the
    // folder still gets its index.
    if (!folder.List(entries) && onUnreadable) {
        onUnreadable(core::Fill(core::Tr("Cannot read folder %1: %2"),
                                {folder.Path(), std::strerror(errno)}));
    }
    const uint64_t mount = folder.MountId();
    uint32_t index = 0;
    if (sink.folders) {
        // Fixed before the recursion below, so this folder's files keep it after subfolders are
        // appended: with a/b under the top, "" is 0, "a" is 1 and "a/b" is 2.
        index = static_cast<uint32_t>(sink.folders->size());
        sink.folders->push_back(relative);
    }
    if (sink.folderIds) {
        struct stat st {};
        // Pushed even when fstat fails, so that identities and folders stay aligned by index.
        sink.folderIds->push_back(
            fstat(folder.Fd(), &st) == 0 ? FolderIdentity{st.st_dev, st.st_ino} : FolderIdentity{});
    }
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
                // The top's children get "a" rather than "/a", and deeper ones "a/b", as OpenBelow
                // takes paths relative to the top. Each child lives until its recursion returns,
                // so the folders held open grow with the depth.
                Collect(*child, relative.empty() ? entry.name : relative + "/" + entry.name,
                        onUnreadable, sink);
            } else if (onUnreadable && errno != ELOOP && errno != ENOTDIR) {
                // A folder turned into something else meanwhile is passed over quietly.
                onUnreadable(core::Fill(
                    core::Tr("Cannot read folder %1: %2"),
                    {platform::JoinPath(folder.Path(), entry.name), std::strerror(errno)}));
            }
        } else if (entry.kind == platform::EntryKind::File) {
            sink.files.push_back(platform::JoinPath(folder.Path(), entry.name));
            if (sink.folderOf) {
                sink.folderOf->push_back(index);
            }
        }
    }
}

// Turns a failed opening into a report and an empty result, which both callers treat as a tree
// without files.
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
    return core::Fill(core::Tr("Skipped %1: another file system is mounted there"), {folder});
}

std::vector<std::string> CollectFiles(const platform::Folder& folder,
                                      const UnreadableFolder& onUnreadable) {
    std::vector<std::string> list;
    WalkSink sink{list};
    Collect(folder, "", onUnreadable, sink);
    return list;
}

std::vector<std::string> CollectFiles(const std::string& folder,
                                      const UnreadableFolder& onUnreadable) {
    const auto root = OpenTopFolder(folder, onUnreadable);
    return root ? CollectFiles(*root, onUnreadable) : std::vector<std::string>{};
}

CollectedTree CollectBatch(std::string folder, core::Feedback& feedback) {
    // "/data//" becomes "/data", while the size test keeps "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    CollectedTree tree;
    const UnreadableFolder report = [&](const std::string& message) {
        feedback.LogLine(message);
        ++tree.foldersPassedOver;
    };
    tree.root = OpenTopFolder(folder, report);
    if (tree.root) {
        std::vector<std::string> folders;
        std::vector<FolderIdentity> identities;
        WalkSink sink{tree.files, &folders, &tree.folderOf, &identities};
        Collect(*tree.root, "", report, sink);
        // Moved only once the walk has filled them. When the top cannot be opened this is skipped
        // and tree.folders stays null.
        tree.folders = std::make_shared<FolderDescriptors>(*tree.root, std::move(folders),
                                                           std::move(identities));
        tree.absoluteRoot = platform::AbsolutePath(tree.root->Path());
    }
    const auto count = static_cast<int64_t>(tree.files.size());
    feedback.SetTotalProgress(count, 0);
    if (tree.files.empty()) {
        feedback.LogLine(core::Fill(core::Tr("There are no files in %1"), {folder}));
    } else {
        // Translators: a log line; the English says "files" even for one.
        feedback.LogLine(core::Fill(core::TrN("Found %1 files in %2", "Found %1 files in %2",
                                              static_cast<unsigned long>(count)),
                                    {std::to_string(count), folder}));
    }
    return tree;
}

std::string CollectedTree::Name(size_t index) const {
    // Without a "/" rfind gives npos, and adding 1 wraps to 0, so the whole string is the name.
    return files[index].substr(files[index].rfind('/') + 1);
}

std::string CollectedTree::AbsolutePath(size_t index) const {
    const std::string& top = root->Path();
    // Relies on each path starting with the top's: for top "/data", "/data/a/b.txt" leaves
    // "a/b.txt". A top of "/" already ends in the separator, so no extra character is cut. root
    // must hold a folder.
    const std::string below = files[index].substr(top.size() + (top.back() == '/' ? 0 : 1));
    return platform::JoinPath(absoluteRoot, below);
}

}  // namespace quenzel::batch
