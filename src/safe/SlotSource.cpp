#include "safe/SlotSource.h"

#include <algorithm>

namespace quenzel::safe {

// A slot is InUse, the fields in their order and Created; the zeros behind each
// field's held bytes go as one run instead of byte by byte.
void SlotSource::Split(BZip2BlockSplitter& splitter) const {
    for (const HeldRecord record : records_) {
        const uint8_t inUse = record.InUseByte();
        splitter.Bytes(&inUse, 1);
        for (const auto& info : kSafeFields) {
            const auto held = record.Held(info.field);
            splitter.Bytes(held.data(), held.size());
            splitter.Repeat(0, info.size - held.size());
        }
        splitter.Bytes(record.CreatedBytes().data(), record.CreatedBytes().size());
    }
}

void SlotSource::Read(uint64_t begin, uint64_t end, SlotBuffer& scratch,
                      const std::function<void(const uint8_t*, std::size_t)>& take) const {
    auto slot = static_cast<std::size_t>(begin / kSafeRecordSize);
    auto offset = static_cast<std::size_t>(begin % kSafeRecordSize);
    while (begin < end) {
        RestoreRecord(records_[slot], *scratch);
        const auto size =
            static_cast<std::size_t>(std::min<uint64_t>(kSafeRecordSize - offset, end - begin));
        take(scratch.Bytes() + offset, size);
        begin += size;
        ++slot;
        offset = 0;
    }
}

}  // namespace quenzel::safe
