/*
 * Builds, reads, writes and tests the block that closes an enciphered file, held as raw bytes so
 * that what is read goes back unchanged.
 */
#include "encipher/Trailer.h"

#include <algorithm>
#include <cstring>

#include "platform/File.h"

namespace quenzel::encipher {

Trailer::Trailer(const std::array<uint8_t, kTagSize>& passwordTag, uint32_t crc) {
    std::copy(passwordTag.begin(), passwordTag.end(), bytes_.begin());
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, whatever the host's byte order: 0x11223344 is stored as 44 33 22 11
        // in bytes 8 to 11.
        bytes_[kTagSize + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
}

std::optional<Trailer> Trailer::ReadAt(platform::File& file, int64_t offset) {
    Bytes bytes{};
    if (file.ReadAt(bytes.data(), kSize, offset) != kSize) {
        return std::nullopt;
    }
    return Trailer(bytes);
}

bool Trailer::FileEndsInTag(platform::File& file,
                            const std::array<uint8_t, kTagSize>& passwordTag) {
    const int64_t size = file.Size();
    // Keeps the offset below from going negative; a file of exactly 12 bytes passes and is read
    // from offset 0.
    if (size < kSize) {
        return false;
    }
    uint8_t tag[kTagSize];
    if (file.ReadAt(tag, kTagSize, size - kSize) != kTagSize) {
        return false;
    }
    return std::memcmp(tag, passwordTag.data(), kTagSize) == 0;
}

void Trailer::WriteAt(platform::File& file, int64_t offset) const {
    file.WriteAt(bytes_.data(), kSize, offset);
}

bool Trailer::Carries(const std::array<uint8_t, kTagSize>& passwordTag) const {
    return std::equal(passwordTag.begin(), passwordTag.end(), bytes_.begin());
}

uint32_t Trailer::Crc() const {
    const uint8_t* p = bytes_.data() + kTagSize;
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace quenzel::encipher
