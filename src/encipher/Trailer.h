#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "encipher/Direction.h"
#include "journal/JournalFormat.h"

namespace quenzel::platform {
class File;
}

namespace quenzel::encipher {

// The 12 bytes an enciphered file ends in: the tag of the password it was
// enciphered under, then the CRC-32 of its plaintext, little-endian. The one
// place that knows this layout.
class Trailer {
  public:
    static constexpr int kSize = 12;
    static constexpr int kTagSize = 8;
    using Bytes = std::array<uint8_t, kSize>;

    Trailer(const std::array<uint8_t, kTagSize>& passwordTag, uint32_t crc);
    explicit Trailer(const Bytes& bytes) : bytes_(bytes) {}

    // The kSize bytes at offset; nothing when the file ends before them.
    static std::optional<Trailer> ReadAt(platform::File& file, int64_t offset);
    // Whether the file is long enough for a trailer and its last bytes start
    // with passwordTag; reads the tag alone.
    static bool FileEndsInTag(platform::File& file,
                              const std::array<uint8_t, kTagSize>& passwordTag);

    void WriteAt(platform::File& file, int64_t offset) const;

    bool Carries(const std::array<uint8_t, kTagSize>& passwordTag) const;
    uint32_t Crc() const;
    const Bytes& AsBytes() const { return bytes_; }

  private:
    Bytes bytes_{};
};

constexpr int kTrailerSize = Trailer::kSize;
static_assert(kTrailerSize == journal::kTrailerBytes, "the journal keeps the trailer whole");

// The bytes of a file of this size that the keystream covers: all but the
// trailer when deciphering (negative: it has none).
constexpr int64_t DataLengthOf(Direction direction, int64_t size) {
    return direction == Direction::Encipher ? size : size - kTrailerSize;
}

}  // namespace quenzel::encipher
