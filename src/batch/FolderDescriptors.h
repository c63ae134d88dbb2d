#pragma once

#include <sys/types.h>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Folder.h"

namespace quenzel::batch {

// A folder's device and inode, as the walk found it.
using FolderIdentity = std::pair<dev_t, ino_t>;

// The folders of a batch held open, so that each file is opened by its name
// in its folder rather than through every folder from the top. A folder is
// opened from the top one name at a time (never through a link) when its
// first file's turn comes, so a folder swapped for a link since the walk
// leads nowhere, and one that is not the folder the walk listed (another
// folder renamed into its place, a mount placed over it) is refused; at most
// kMostOpen stay open, the oldest going first.
class FolderDescriptors {
  public:
    static constexpr size_t kMostOpen = 256;

    // top: the batch's folder; folders: the paths below it ("" for top itself);
    // identities: each one's as the walk found it (none: not checked).
    FolderDescriptors(const platform::Folder& top, std::vector<std::string> folders,
                      std::vector<FolderIdentity> identities = {});

    // The folder at index, open. Throws core::EFileError when it cannot be
    // opened again as a folder (gone, or a link now), or is another folder now.
    std::shared_ptr<const platform::Folder> Get(size_t index);

  private:
    std::mutex mutex_;
    std::shared_ptr<const platform::Folder> top_;
    std::vector<std::string> folders_;
    std::vector<FolderIdentity> identities_;
    std::vector<std::shared_ptr<const platform::Folder>> open_;
    std::deque<size_t> openOrder_;
};

}  // namespace quenzel::batch
