#pragma once

namespace quenzel::encipher {

// An enciphered file ends in 12 bytes: the tag of the password it was
// enciphered under (8 bytes), then the CRC-32 of its plaintext, little-endian.
constexpr int kTrailerSize = 12;

}  // namespace quenzel::encipher
