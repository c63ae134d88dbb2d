/*
 * Owns one block of secret pages holding record slots, of which the first size_ are the array's
 * content and the rest, up to capacity_, are zeroed spares. Blocks come from AllocateZeroed and go
 * back through Release; Grow, Reset and move assignment are built on these two. References and
 * pointers to slots end when the block is replaced.
 */
#include "safe/SafeRecordArray.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "core/SecureZero.h"
#include "platform/SecretPages.h"

namespace quenzel::safe {

namespace {

// Pages of their own, zeroed by the kernel (the slots a load never writes cost
// no work), kept out of dumps and, where allowed, out of the swap.
SafeRecord* AllocateZeroed(std::size_t count) {
    // Without this the product could wrap round to a small size, and the block would be shorter
    // than its slots.
    if (count > SIZE_MAX / sizeof(SafeRecord)) {
        throw std::bad_alloc();
    }
    return static_cast<SafeRecord*>(platform::AllocateSecretPages(count * sizeof(SafeRecord)));
}

}  // namespace

SafeRecordArray::SafeRecordArray(std::size_t count) {
    if (count > 0) {
        slots_ = AllocateZeroed(count);
        size_ = capacity_ = count;
    }
}

SafeRecordArray::SafeRecordArray(SafeRecordArray&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SafeRecordArray& SafeRecordArray::operator=(SafeRecordArray&& other) noexcept {
    if (this != &other) {
        Release();
        slots_ = std::exchange(other.slots_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SafeRecordArray::~SafeRecordArray() {
    Release();
}

std::span<uint8_t> SafeRecordArray::Bytes() {
    return {reinterpret_cast<uint8_t*>(slots_), size_ * sizeof(SafeRecord)};
}

std::span<const uint8_t> SafeRecordArray::Bytes() const {
    return {reinterpret_cast<const uint8_t*>(slots_), size_ * sizeof(SafeRecord)};
}

void SafeRecordArray::Grow(std::size_t capacity) {
    // Allocated before the old block is touched, so an exception here leaves the array as it was.
    SafeRecord* grown = AllocateZeroed(capacity);
    if (size_ > 0) {
        std::memcpy(grown, slots_, size_ * sizeof(SafeRecord));
    }
    // Release sets size_ to 0, so the count is kept aside.
    const std::size_t size = size_;
    Release();
    slots_ = grown;
    size_ = size;
    capacity_ = capacity;
}

void SafeRecordArray::Reserve(std::size_t more) {
    if (more > capacity_ - size_) {
        Grow(size_ + more);
    }
}

SafeRecord& SafeRecordArray::AppendZero() {
    if (size_ == capacity_) {
        Grow(capacity_ == 0 ? 4 : capacity_ * 2);
    }
    // Slots past size_ are zero: they came zeroed and nothing shrinks in place.
    return slots_[size_++];
}

void SafeRecordArray::Clear() {
    Release();
}

void SafeRecordArray::Reset(std::size_t count) {
    if (count == 0 || count > capacity_) {
        // Released before the new block is allocated, so the two are not held together.
        Release();
        *this = SafeRecordArray(count);
        return;
    }
    // The whole capacity, not just count slots: after going from 8 slots to 3, AppendZero hands
    // out slot 3 as it stands.
    core::SecureZero(slots_, capacity_ * sizeof(SafeRecord));
    size_ = count;
}

void SafeRecordArray::Release() noexcept {
    platform::FreeSecretPages(slots_, capacity_ * sizeof(SafeRecord));
    slots_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace quenzel::safe
