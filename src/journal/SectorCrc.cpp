/*
 * Computes CRC-32C with the SSE4.2 instruction where an x86-64 processor has it, and with a lookup
 * table everywhere else. The choice is made once at startup and both public functions follow it.
 * Every route must give identical values, because AppendWindow stores them in journals.
 */
#include "journal/SectorCrc.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace quenzel::journal {

namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;

// Entry i is what byte i becomes after eight single-bit steps, lowest bit first, so PortableCrc
// can replace those steps with one lookup per byte.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (crc & 1 ? kPolynomial : 0);
        }
        table[i] = crc;
    }
    return table;
}

constexpr auto kTable = MakeTable();

uint32_t PortableCrc(const uint8_t* bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc = (crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFF];
    }
    return ~crc;
}

#if defined(__x86_64__)
// The attribute enables the instruction for this function alone, so the rest of the program still
// runs on processors without it. Call it only when kHasHardwareCrc is true.
__attribute__((target("sse4.2"))) uint32_t HardwareCrc(const uint8_t* bytes, size_t length) {
    uint64_t crc = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        // The copy allows bytes to have any alignment.
        std::memcpy(&word, bytes + i, 8);
        crc = _mm_crc32_u64(crc, word);
    }
    auto crc32 = static_cast<uint32_t>(crc);
    // The tail goes byte by byte: 13 bytes take one 8-byte step and five of these.
    for (; i < length; ++i) {
        crc32 = _mm_crc32_u8(crc32, bytes[i]);
    }
    return ~crc32;
}

// Four whole sectors at once: their chains do not depend on each other, so the
// instruction's latency is hidden.
__attribute__((target("sse4.2"))) void HardwareCrcs(const uint8_t* bytes, size_t length,
                                                    uint32_t* crcs) {
    size_t sector = 0;
    for (; (sector + 4) * kSectorSize <= length; sector += 4) {
        const uint8_t* p = bytes + sector * kSectorSize;
        uint64_t c0 = 0xFFFFFFFFu, c1 = 0xFFFFFFFFu, c2 = 0xFFFFFFFFu, c3 = 0xFFFFFFFFu;
        for (size_t i = 0; i < kSectorSize; i += 8) {
            uint64_t w0, w1, w2, w3;
            std::memcpy(&w0, p + i, 8);
            std::memcpy(&w1, p + kSectorSize + i, 8);
            std::memcpy(&w2, p + 2 * kSectorSize + i, 8);
            std::memcpy(&w3, p + 3 * kSectorSize + i, 8);
            c0 = _mm_crc32_u64(c0, w0);
            c1 = _mm_crc32_u64(c1, w1);
            c2 = _mm_crc32_u64(c2, w2);
            c3 = _mm_crc32_u64(c3, w3);
        }
        crcs[sector] = ~static_cast<uint32_t>(c0);
        crcs[sector + 1] = ~static_cast<uint32_t>(c1);
        crcs[sector + 2] = ~static_cast<uint32_t>(c2);
        crcs[sector + 3] = ~static_cast<uint32_t>(c3);
    }
    // Handles what does not fill a group of four. Of 2600 bytes, the loop above covers 2048; this
    // one does a full sector and then the last 40 bytes.
    for (size_t at = sector * kSectorSize; at < length; at += kSectorSize, ++sector) {
        crcs[sector] = HardwareCrc(bytes + at, std::min(kSectorSize, length - at));
    }
}

// Until this is initialised at startup it reads as false, so an earlier call simply takes the
// table route.
const bool kHasHardwareCrc = __builtin_cpu_supports("sse4.2");
#else
constexpr bool kHasHardwareCrc = false;
#endif

}  // namespace

uint32_t SectorCrc(const uint8_t* bytes, size_t length) {
#if defined(__x86_64__)
    if (kHasHardwareCrc) {
        return HardwareCrc(bytes, length);
    }
#endif
    return PortableCrc(bytes, length);
}

void SectorCrcs(const uint8_t* bytes, size_t length, uint32_t* crcs) {
#if defined(__x86_64__)
    if (kHasHardwareCrc) {
        HardwareCrcs(bytes, length, crcs);
        return;
    }
#endif
    for (size_t at = 0, sector = 0; at < length; at += kSectorSize, ++sector) {
        crcs[sector] = PortableCrc(bytes + at, std::min(kSectorSize, length - at));
    }
}

}  // namespace quenzel::journal
