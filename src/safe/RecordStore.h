#pragma once

#include <cstddef>
#include <vector>

#include "safe/HeldRecord.h"
#include "safe/SecureBytes.h"

namespace quenzel::safe {

// Slots in slot order, each held by its used bytes (HeldRecord) in one block of
// secret pages. A slot changed or freed is held anew at the end and its old bytes
// are zeroed; the block is rewritten without them once they are half of it.
class RecordStore {
  public:
    class Iterator {
      public:
        Iterator(const RecordStore& store, std::size_t index) : store_(&store), index_(index) {}
        HeldRecord operator*() const { return (*store_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

      private:
        const RecordStore* store_;
        std::size_t index_;
    };

    RecordStore() = default;
    RecordStore(RecordStore&&) noexcept = default;
    RecordStore& operator=(RecordStore&&) noexcept = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    std::size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    HeldRecord operator[](std::size_t index) const;
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, places_.size()}; }
    // Bytes the records take in memory, for the benchmarks and the tests.
    std::size_t HeldBytes() const { return bytes_.size(); }

    // Room for count more slots' places (not their bytes).
    void Reserve(std::size_t count) { places_.reserve(places_.size() + count); }
    void Append(const SafeRecord& slot);
    // A record held by another store.
    void Append(const HeldRecord& record);
    // A free slot, all zero.
    void AppendFree();
    void Replace(std::size_t index, const SafeRecord& slot);
    // Makes the slot free and all zero; it keeps its place.
    void Free(std::size_t index);
    void Clear();

  private:
    struct Place {
        std::size_t offset, size;
    };

    void Retire(const Place& place);
    void Compact();

    SecureBytes bytes_;
    std::vector<Place> places_;
    std::size_t retired_ = 0;  // bytes of bytes_ no slot holds any more
};

}  // namespace quenzel::safe
