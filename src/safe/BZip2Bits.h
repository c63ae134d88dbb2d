#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "safe/SecureBytes.h"

namespace quenzel::safe {

// A bzip2 stream is "BZh" and the block size digit, then its blocks packed bit
// after bit, each opened by kBlockMagic and its CRC, then kEndMagic, the stream's
// combined CRC and zero bits up to a whole byte. Nothing else marks where a block
// ends, so blocks are found by their magic, at any bit.
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr int kMagicBits = 48;
constexpr uint64_t kHeaderBits = 32;

// The combined CRC after one more block.
inline uint32_t CombineCrc(uint32_t combined, uint32_t blockCrc) {
    return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

// count (1..56) bits from bit on, most significant first; bits past the end read as zero.
uint64_t ReadBits(std::span<const uint8_t> bytes, uint64_t bit, int count);

// Bit positions of kBlockMagic and kEndMagic from bit 32 on, in order.
struct MagicAt {
    uint64_t bit;
    bool end;  // kEndMagic, else kBlockMagic
};
std::vector<MagicAt> FindMagics(std::span<const uint8_t> bytes);

// Builds a stream bit after bit.
class BitWriter {
  public:
    void Put(uint64_t value, int count);  // count up to 32
    // The bits [from, to) of bytes.
    void Append(std::span<const uint8_t> bytes, uint64_t from, uint64_t to);
    // What was written, padded with zero bits to a whole byte.
    SecureBytes Finish();

  private:
    SecureBytes out_;
    uint64_t pending_ = 0;
    int live_ = 0;
};

// "BZh" and the block size digit of a stream at blockSize (1..9).
void PutStreamHeader(BitWriter& writer, int blockSize);
// kEndMagic, the combined CRC and the padding.
SecureBytes FinishStream(BitWriter& writer, uint32_t combinedCrc);

}  // namespace quenzel::safe
