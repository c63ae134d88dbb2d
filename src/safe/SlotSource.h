#pragma once

#include "safe/BZip2BlockwiseCompression.h"
#include "safe/RecordStore.h"

namespace quenzel::safe {

// The records of a store as the bytes of their slots, one after the other: what
// the container compresses. The store must not change while it is read.
class SlotSource : public BlockSource {
  public:
    explicit SlotSource(const RecordStore& records) : records_(records) {}

    void Split(BZip2BlockSplitter& splitter) const override;
    void Read(uint64_t begin, uint64_t end, SlotBuffer& scratch,
              const std::function<void(const uint8_t*, std::size_t)>& take) const override;

  private:
    const RecordStore& records_;
};

}  // namespace quenzel::safe
