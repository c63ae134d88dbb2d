#pragma once

#include <cstddef>
#include <cstdint>

namespace quenzel::encipher {

// CRC-32/JAMCRC: the reflected CRC-32 register, preset 0xFFFFFFFF, no final XOR.
constexpr uint32_t kCrcPreset = 0xFFFFFFFFu;

uint32_t UpdateCrc32(uint32_t crcRegister, const uint8_t* bytes, size_t count);

}  // namespace quenzel::encipher
