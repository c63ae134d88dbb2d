/*
 * Keeps records of differing sizes back to back in bytes_, while places_ gives each slot its
 * offset and size. Offsets stay true when the block grows and moves; a HeldRecord points into the
 * block, so it must not be used after a call that adds, replaces, frees or clears.
 */
#include "safe/RecordStore.h"

#include <cstring>
#include <functional>

#include "core/SecureZero.h"

namespace quenzel::safe {

namespace {

// Below this, retired bytes are not worth a rewrite.
constexpr std::size_t kCompactFloor = 1 << 16;

}  // namespace

HeldRecord RecordStore::operator[](std::size_t index) const {
    const Place& place = places_[index];
    return HeldRecord({bytes_.data() + place.offset, place.size});
}

void RecordStore::Append(const SafeRecord& slot) {
    const std::size_t offset = bytes_.size();
    HoldRecord(slot, bytes_);
    places_.push_back({offset, bytes_.size() - offset});
}

void RecordStore::Append(const HeldRecord& record) {
    // The record may be one of ours, whose bytes the growth below moves.
    const uint8_t* from = record.Bytes().data();
    const std::size_t size = record.Bytes().size();
    // std::less orders pointers into unrelated blocks, which a plain < does not promise.
    const std::less<const uint8_t*> before;
    const bool ours = !before(from, bytes_.data()) && before(from, bytes_.data() + bytes_.size());
    // Kept as an offset, since from dangles once resize moves the block.
    const std::size_t at = ours ? static_cast<std::size_t>(from - bytes_.data()) : 0;
    const std::size_t offset = bytes_.size();
    bytes_.resize(offset + size);
    if (size != 0) {
        std::memcpy(bytes_.data() + offset, ours ? bytes_.data() + at : from, size);
    }
    places_.push_back({offset, size});
}

void RecordStore::AppendFree() {
    const std::size_t offset = bytes_.size();
    bytes_.resize(offset + HeldRecord::kHeaderSize);  // no field bytes: every end is 0
    places_.push_back({offset, HeldRecord::kHeaderSize});
}

void RecordStore::Replace(std::size_t index, const SafeRecord& slot) {
    const std::size_t offset = bytes_.size();
    // Written before the old bytes are retired: if growth throws, the slot still has its old
    // record.
    HoldRecord(slot, bytes_);
    Retire(places_[index]);
    places_[index] = {offset, bytes_.size() - offset};
    Compact();
}

void RecordStore::Free(std::size_t index) {
    const std::size_t offset = bytes_.size();
    bytes_.resize(offset + HeldRecord::kHeaderSize);
    Retire(places_[index]);
    places_[index] = {offset, HeldRecord::kHeaderSize};
    Compact();
}

void RecordStore::Clear() {
    SecureBytes().swap(bytes_);
    places_.clear();
    retired_ = 0;
}

void RecordStore::Retire(const Place& place) {
    core::SecureZero(bytes_.data() + place.offset, place.size);
    retired_ += place.size;
}

void RecordStore::Compact() {
    // With 70,000 bytes retired, a block of 200,000 is left alone (140,000 is less) and one of
    // 140,000 is rewritten.
    if (retired_ < kCompactFloor || retired_ * 2 < bytes_.size()) {
        return;
    }
    SecureBytes kept;
    // Room is made before any offset changes, so the inserts below fit without growing.
    kept.reserve(bytes_.size() - retired_);
    for (Place& place : places_) {
        const std::size_t offset = kept.size();
        kept.insert(kept.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(place.offset),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(place.offset + place.size));
        place.offset = offset;
    }
    bytes_.swap(kept);  // the old block is zeroed as it is freed
    retired_ = 0;
}

}  // namespace quenzel::safe
