/*
 * Follows the input as runs of equal bytes and reports the offsets where blocks start, without
 * compressing anything. Bytes and Repeat can be mixed freely, as a run continues across calls. The
 * callback runs inside these calls; the last block is not reported, so its end is taken from Size.
 */
#include "safe/BZip2BlockSplitter.h"

#include <algorithm>

namespace quenzel::safe {

// For blockSize 9 the limit is 899,981 coded bytes.
BZip2BlockSplitter::BZip2BlockSplitter(int blockSize, std::function<void(uint64_t)> newBlock)
    : limit_(int64_t{100000} * blockSize - 19), newBlock_(std::move(newBlock)) {}

void BZip2BlockSplitter::Bytes(const uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == byte_ && run_ < 255) {
            ++run_;
        } else {
            // Comes before offset_ advances, so a block reported here starts at the current byte.
            EndRun();
            byte_ = data[i];
            run_ = 1;
        }
        ++offset_;
    }
}

// Same result as passing the byte count times to Bytes, but a run at a time: 600 equal bytes after
// a different one become runs of 255, 255 and 90.
void BZip2BlockSplitter::Repeat(uint8_t byte, uint64_t count) {
    while (count > 0) {
        if (byte == byte_ && run_ < 255) {
            const auto more = static_cast<int>(std::min<uint64_t>(count, 255 - run_));
            run_ += more;
            offset_ += static_cast<uint64_t>(more);
            count -= static_cast<uint64_t>(more);
        } else {
            EndRun();
            byte_ = byte;
            run_ = 1;
            ++offset_;
            --count;
        }
    }
}

}  // namespace quenzel::safe
