#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/FolderDescriptors.h"
#include "core/Feedback.h"
#include "platform/Folder.h"

namespace quenzel::batch {

// Called for a folder the walk does not enter (it cannot be read, or another
// file system is mounted there), with a line naming it and the reason.
using UnreadableFolder = std::function<void(const std::string& message)>;

// "Skipped %s: another file system is mounted there"
std::string MountPointSkippedLine(const std::string& folder);

// Every regular file below folder, depth first, in the order the file system
// lists them. Hidden entries (a name starting with ".") and anything that is not
// a regular file or a folder are left out; the walk goes from each folder's
// descriptor to the next, so no link is ever followed, even one swapped in
// while it runs, and it stays on folder's mount: a mount point below is
// reported and not entered.
std::vector<std::string> CollectFiles(const platform::Folder& folder,
                                      const UnreadableFolder& onUnreadable = nullptr);
// The same from a path; a top folder that cannot be opened is reported too.
std::vector<std::string> CollectFiles(const std::string& folder,
                                      const UnreadableFolder& onUnreadable = nullptr);

// A batch's files: the top folder, open, and every file below it.
struct CollectedTree {
    std::optional<platform::Folder> root;  // empty when the folder cannot be opened
    std::vector<std::string> files;
    // Where each file lies: its folder's index in folders, and its name there.
    std::vector<uint32_t> folderOf;
    std::shared_ptr<FolderDescriptors> folders;
    std::string absoluteRoot;  // the top folder made absolute once, for the journal
    // Folders below the top that were reported and not entered (unreadable,
    // another file system mounted there): their files are not in files.
    int foldersPassedOver = 0;

    std::string Name(size_t index) const;
    // files[index] made absolute, as recovery opens it again.
    std::string AbsolutePath(size_t index) const;
};

// The start of every batch: drops trailing "/" from folder, collects its files,
// logs the folders that cannot be read, then "There are no files in %s" or
// "Found %d files in %s", and sets the total bar's maximum.
CollectedTree CollectBatch(std::string folder, core::Feedback& feedback);

}  // namespace quenzel::batch
