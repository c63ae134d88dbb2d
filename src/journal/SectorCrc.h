#pragma once

#include <cstddef>
#include <cstdint>

namespace quenzel::journal {

// The unit recovery decides on: each holds either its old or its new bytes.
constexpr size_t kSectorSize = 512;

// CRC-32C (Castagnoli: reflected polynomial 0x82F63B78, preset and final XOR
// 0xFFFFFFFF) of each kSectorSize piece of bytes, the last one possibly short,
// into crcs (ceil(length / kSectorSize) of them). Uses the processor's CRC
// instruction where there is one: this runs over every byte a transform
// overwrites.
void SectorCrcs(const uint8_t* bytes, size_t length, uint32_t* crcs);

// The same for one piece of any length.
uint32_t SectorCrc(const uint8_t* bytes, size_t length);

}  // namespace quenzel::journal
