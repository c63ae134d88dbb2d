#pragma once

#include <cstdint>

namespace quenzel::crypto {

// The expanded key of the Mordax block cipher (16-byte blocks, 48-byte keys,
// 6 rounds of 6 steps). A plain value: every hash owns one, so two hashes never
// disturb each other.
struct MordaxSchedule {
    uint32_t StartA[6];
    uint32_t StartB[6];
    uint32_t StartC[6];
    uint32_t StartD[6];
    uint32_t RotCounts[12];
    uint32_t RotX[5];
    uint32_t RotY[5];
    uint32_t KeyWords[12];
    uint32_t HalfA[6];
    uint32_t HalfB[6];
    uint32_t BoxRow[6][6];
    uint32_t BoxCol[6][6];
    uint32_t ModeA;
    uint32_t ModeB;
    uint32_t ModeC;

    void SetKey(const uint8_t key[48]);
    void EncryptBlock(uint8_t block[16]) const;
    void DecryptBlock(uint8_t block[16]) const;
};

}  // namespace quenzel::crypto
