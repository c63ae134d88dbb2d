#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "safe/SafeRecord.h"

namespace quenzel::safe {

// Slots in slot order, in one block. Every block it lets go of (when it grows,
// is cleared, replaced or destroyed) is zeroed first, so no record outlives its
// place here. New slots are all zero.
class SafeRecordArray {
  public:
    SafeRecordArray() = default;
    // count free slots, all zero. Throws std::bad_alloc when they do not fit.
    explicit SafeRecordArray(std::size_t count);
    SafeRecordArray(SafeRecordArray&& other) noexcept;
    SafeRecordArray& operator=(SafeRecordArray&& other) noexcept;
    SafeRecordArray(const SafeRecordArray&) = delete;
    SafeRecordArray& operator=(const SafeRecordArray&) = delete;
    ~SafeRecordArray();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    SafeRecord& operator[](std::size_t index) { return slots_[index]; }
    const SafeRecord& operator[](std::size_t index) const { return slots_[index]; }
    SafeRecord* begin() { return slots_; }
    SafeRecord* end() { return slots_ + size_; }
    const SafeRecord* begin() const { return slots_; }
    const SafeRecord* end() const { return slots_ + size_; }

    // The slot area as the container stores it: size() × 84,745 bytes.
    std::span<uint8_t> Bytes();
    std::span<const uint8_t> Bytes() const;

    // Appends one slot, all zero, and gives it.
    SafeRecord& AppendZero();
    // Room for more slots to be appended without moving the block again: each
    // move copies every record, so many appends at once reserve first.
    void Reserve(std::size_t more);
    void Clear();
    // count slots, all zero: the block is zeroed and kept when they fit in it.
    // Throws std::bad_alloc when they do not fit in memory (the array is then empty).
    void Reset(std::size_t count);

  private:
    void Grow(std::size_t capacity);
    void Release() noexcept;

    SafeRecord* slots_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quenzel::safe
