#include "batch/FolderDescriptors.h"

namespace quenzel::batch {

FolderDescriptors::FolderDescriptors(const platform::Folder& top, std::vector<std::string> folders)
    : top_(std::make_shared<const platform::Folder>(top.OpenBelow(""))),
      folders_(std::move(folders)),
      open_(folders_.size()) {}

std::shared_ptr<const platform::Folder> FolderDescriptors::Get(size_t index) {
    const std::lock_guard lock(mutex_);
    if (folders_[index].empty()) {
        return top_;
    }
    if (!open_[index]) {
        if (openOrder_.size() >= kMostOpen) {
            open_[openOrder_.front()].reset();  // a worker still using it keeps it open
            openOrder_.pop_front();
        }
        open_[index] = std::make_shared<const platform::Folder>(top_->OpenBelow(folders_[index]));
        openOrder_.push_back(index);
    }
    return open_[index];
}

}  // namespace quenzel::batch
