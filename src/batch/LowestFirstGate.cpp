/*
 * Admits list items by index through a limited number of slots, using the ordered set of the
 * indices now inside. Enter waits for admission, TryEnter gives up at once, and each admission
 * must be matched by a Leave.
 */
#include "batch/LowestFirstGate.h"

#include <algorithm>

namespace quenzel::batch {

LowestFirstGate::LowestFirstGate(int slots) : slots_(static_cast<size_t>(std::max(slots, 1))) {}

bool LowestFirstGate::MayEnter(size_t index) const {
    // With two slots held by 5 and 7, item 3 enters and item 6 waits. An empty set never reaches
    // begin(), as slots_ is at least 1.
    return holders_.size() < slots_ || index < *holders_.begin();
}

void LowestFirstGate::Enter(size_t index) {
    std::unique_lock lock(mutex_);
    left_.wait(lock, [&] { return MayEnter(index); });
    holders_.insert(index);
}

bool LowestFirstGate::TryEnter(size_t index) {
    const std::lock_guard lock(mutex_);
    if (!MayEnter(index)) {
        return false;
    }
    holders_.insert(index);
    return true;
}

void LowestFirstGate::Leave(size_t index) {
    {
        const std::lock_guard lock(mutex_);
        holders_.erase(index);
    }
    // Wakes all waiters, because admission depends on the index: a single one woken might have to
    // wait on while another could enter.
    left_.notify_all();
}

}  // namespace quenzel::batch
