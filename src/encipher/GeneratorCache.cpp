/*
 * Keeps copies of generators in one block of secret pages, addressed by slot number. A slot is
 * either listed in free_ and raw memory, or named in slotOf_ and holding a live object; Keep moves
 * it one way and Take with last moves it back. This is why objects are built with placement new
 * and destroyed by hand.
 */
#include "encipher/GeneratorCache.h"

#include <new>

#include "platform/SecretPages.h"

namespace quenzel::encipher {

GeneratorCache::~GeneratorCache() {
    for (const auto& [name, slot] : slotOf_) {
        slots_[slot].~TZORVEK();  // zeroes it
    }
    platform::FreeSecretPages(slots_, capacity_ * sizeof(crypto::TZORVEK));
}

std::optional<crypto::TZORVEK> GeneratorCache::Take(const std::string& name, bool last) {
    const auto found = slotOf_.find(name);
    if (found == slotOf_.end()) {
        return std::nullopt;
    }
    const size_t slot = found->second;
    // Copied out before the slot can be destroyed below.
    std::optional<crypto::TZORVEK> copy(slots_[slot]);
    if (last) {
        slots_[slot].~TZORVEK();
        slotOf_.erase(found);
        free_.push_back(slot);  // has room: the slot came from it
    }
    return copy;
}

void GeneratorCache::Keep(const std::string& name, const crypto::TZORVEK& generator) noexcept {
    try {
        if (capacity_ == 0 || slotOf_.contains(name)) {
            return;
        }
        if (slots_ == nullptr) {
            slots_ = static_cast<crypto::TZORVEK*>(
                platform::AllocateSecretPages(capacity_ * sizeof(crypto::TZORVEK)));
            free_.reserve(capacity_);
            // Pushed in descending order so that back() hands out the lowest first: with a
            // capacity of 3, free_ is 2, 1, 0 and slot 0 goes first.
            for (size_t slot = capacity_; slot > 0; --slot) {
                free_.push_back(slot - 1);
            }
        }
        if (free_.empty()) {
            return;
        }
        const size_t slot = free_.back();
        slotOf_.emplace(name, slot);  // first: if it throws, the slot stays free
        free_.pop_back();
        new (&slots_[slot]) crypto::TZORVEK(generator);
    } catch (...) {
    }
}

}  // namespace quenzel::encipher
