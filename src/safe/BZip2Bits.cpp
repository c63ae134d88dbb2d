/*
 * Reads and writes bzip2 data at bit granularity. FindMagics locates block and stream ends at any
 * bit position, using a table built at compile time to pass over most bytes cheaply. BitWriter
 * assembles a stream from values and from bit ranges of other streams, carrying an incomplete byte
 * between calls. A stream is written as PutStreamHeader, then the blocks, then FinishStream.
 */
#include "safe/BZip2Bits.h"

#include <array>

namespace quenzel::safe {

namespace {

constexpr uint64_t kMagicMask = (uint64_t{1} << kMagicBits) - 1;

// For each value of a byte, the bit shifts (0..7) at which a magic starting in
// the byte before could hold it: every byte in the first position a magic can
// take is whole inside it, so one look-up rules most bytes out.
struct Shifts {
    std::array<uint8_t, 256> block{}, end{};
};

// A magic starting s bits into a byte has 8 - s bits there, and its next 8 fill the following
// byte; shifting right by 32 + s brings those down. For s = 0, kBlockMagic gives 0x41, so
// block[0x41] has bit 0 set.
constexpr Shifts MakeShifts() {
    Shifts shifts;
    for (int s = 0; s < 8; ++s) {
        shifts.block[(kBlockMagic >> (32 + s)) & 0xFF] |= static_cast<uint8_t>(1 << s);
        shifts.end[(kEndMagic >> (32 + s)) & 0xFF] |= static_cast<uint8_t>(1 << s);
    }
    return shifts;
}

constexpr Shifts kShifts = MakeShifts();

// Eight bytes from at on, big-endian, with zeros for those past the end.
uint64_t Word(std::span<const uint8_t> bytes, std::size_t at) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        word = (word << 8) | (at + i < bytes.size() ? bytes[at + i] : 0);
    }
    return word;
}

}  // namespace

// Up to 7 leading bits are shifted out, which is why count stops at 56. Bit 12 with count 8 takes
// the low half of byte 1 and the high half of byte 2.
uint64_t ReadBits(std::span<const uint8_t> bytes, uint64_t bit, int count) {
    const uint64_t word = Word(bytes, static_cast<std::size_t>(bit / 8));
    return (word << (bit % 8)) >> (64 - count);
}

std::vector<MagicAt> FindMagics(std::span<const uint8_t> bytes) {
    std::vector<MagicAt> found;
    const uint64_t bits = uint64_t{8} * bytes.size();
    for (std::size_t i = kHeaderBits / 8 - 1; i + 1 < bytes.size(); ++i) {
        const uint8_t next = bytes[i + 1];
        const unsigned block = kShifts.block[next], end = kShifts.end[next];
        if ((block | end) == 0) {
            continue;
        }
        const uint64_t word = Word(bytes, i);
        for (int s = 0; s < 8; ++s) {
            const uint64_t bit = uint64_t{8} * i + static_cast<uint64_t>(s);
            // Skips positions inside the stream header and those where the magic would run past
            // the data into Word's zero padding.
            if (bit < kHeaderBits || bit + kMagicBits > bits) {
                continue;
            }
            // Drops the 16 - s bits after the 48 that start at shift s; the mask removes the s
            // bits before them.
            const uint64_t window = (word >> (16 - s)) & kMagicMask;
            if ((block >> s & 1) && window == kBlockMagic) {
                found.push_back({bit, false});
            }
            if ((end >> s & 1) && window == kEndMagic) {
                found.push_back({bit, true});
            }
        }
    }
    return found;
}

// Between calls live_ is below 8 and pending_ holds just those bits. With count at most 32, no
// more than 39 bits are in use.
void BitWriter::Put(uint64_t value, int count) {
    pending_ = (pending_ << count) | (value & ((uint64_t{1} << count) - 1));
    live_ += count;
    while (live_ >= 8) {
        live_ -= 8;
        out_.push_back(static_cast<uint8_t>(pending_ >> live_));
    }
    pending_ &= (uint64_t{1} << live_) - 1;
}

// Whole bytes are copied directly when both sides are byte-aligned, leaving fewer than 8 bits for
// the end. Otherwise the bits are moved 32 at a time. The range must lie within bytes, with from
// no greater than to.
void BitWriter::Append(std::span<const uint8_t> bytes, uint64_t from, uint64_t to) {
    if (live_ == 0 && from % 8 == 0) {
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(from / 8);
        out_.insert(out_.end(), first, first + static_cast<std::ptrdiff_t>((to - from) / 8));
        from += (to - from) / 8 * 8;
    }
    for (; to - from >= 32; from += 32) {
        Put(ReadBits(bytes, from, 32), 32);
    }
    if (to > from) {
        Put(ReadBits(bytes, from, static_cast<int>(to - from)), static_cast<int>(to - from));
    }
}

// Moves the buffer out, so this has to be the last call on the writer.
SecureBytes BitWriter::Finish() {
    if (live_ > 0) {
        Put(0, 8 - live_);
    }
    return std::move(out_);
}

void PutStreamHeader(BitWriter& writer, int blockSize) {
    for (const char c : {'B', 'Z', 'h'}) {
        writer.Put(static_cast<uint8_t>(c), 8);
    }
    writer.Put(static_cast<uint64_t>('0' + blockSize), 8);
}

SecureBytes FinishStream(BitWriter& writer, uint32_t combinedCrc) {
    // The 48-bit magic goes out in two parts because Put takes at most 32 bits.
    writer.Put(kEndMagic >> 32, 16);
    writer.Put(kEndMagic & 0xFFFFFFFF, 32);
    writer.Put(combinedCrc, 32);
    return writer.Finish();
}

}  // namespace quenzel::safe
