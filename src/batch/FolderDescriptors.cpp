/*
 * Gives workers shared descriptors of a batch's folders, opened on first use and kept in a bounded
 * cache. One mutex covers lookup, eviction and opening, so two workers never open the same folder
 * at once. The top folder has its own handle and takes no place in the cache.
 */
#include "batch/FolderDescriptors.h"

#include <sys/stat.h>

#include "core/Errors.h"
#include "core/Translate.h"

namespace quenzel::batch {

FolderDescriptors::FolderDescriptors(const platform::Folder& top, std::vector<std::string> folders,
                                     std::vector<FolderIdentity> identities)
    : top_(std::make_shared<const platform::Folder>(top.OpenBelow(""))),
      folders_(std::move(folders)),
      identities_(std::move(identities)),
      open_(folders_.size()) {}

std::shared_ptr<const platform::Folder> FolderDescriptors::Get(size_t index) {
    const std::lock_guard lock(mutex_);
    if (folders_[index].empty()) {
        return top_;
    }
    if (!open_[index]) {
        // Eviction goes by order of opening, not of use: a folder dropped here is opened and
        // checked again by the next Get for it.
        if (openOrder_.size() >= kMostOpen) {
            open_[openOrder_.front()].reset();  // a worker still using it keeps it open
            openOrder_.pop_front();
        }
        auto folder = std::make_shared<const platform::Folder>(top_->OpenBelow(folders_[index]));
        struct stat st {};
        // A pair of zeros, which the walk stores when its fstat fails, skips the check.
        if (index < identities_.size() && identities_[index] != FolderIdentity{} &&
            (fstat(folder->Fd(), &st) != 0 ||
             FolderIdentity{st.st_dev, st.st_ino} != identities_[index])) {
            throw core::EFileError(
                folder->Path(), core::Fill(core::Tr("Cannot open folder %1: it is not the folder "
                                                    "that was read (moved, replaced or mounted "
                                                    "over since)"),
                                           {folder->Path()}));
        }
        open_[index] = std::move(folder);
        openOrder_.push_back(index);
    }
    return open_[index];
}

}  // namespace quenzel::batch
