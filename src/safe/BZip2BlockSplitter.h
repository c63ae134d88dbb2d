#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quenzel::safe {

// Where libbz2 begins a new block when it is fed with BZ_RUN, as
// TBZCompressionStream feeds it. It codes runs of 4 to 255 equal bytes as 4 bytes
// and a count, and closes a block once the coded bytes reach
// 100,000 × blockSize − 19. That is only ever checked after a run was put in the
// block, as the next byte arrived: that byte's run goes on in the next block, so
// the next block's bytes begin with it.
class BZip2BlockSplitter {
  public:
    // newBlock gets the offset of the first byte of each block after the first.
    BZip2BlockSplitter(int blockSize, std::function<void(uint64_t)> newBlock);

    void Bytes(const uint8_t* data, std::size_t size);
    void Repeat(uint8_t byte, uint64_t count);
    // Bytes seen.
    uint64_t Size() const { return offset_; }

  private:
    // The run in progress is coded; a new one begins with the byte at offset_.
    void EndRun() {
        if (byte_ < 256) {
            coded_ += run_ <= 3 ? run_ : 5;
            if (coded_ >= limit_) {
                newBlock_(offset_);
                coded_ = 0;
            }
        }
    }

    int64_t limit_, coded_ = 0;
    int byte_ = 256, run_ = 0;  // 256: no run yet
    uint64_t offset_ = 0;
    std::function<void(uint64_t)> newBlock_;
};

}  // namespace quenzel::safe
