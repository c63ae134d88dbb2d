#include "encipher/Crc32.h"

#include <zlib.h>

namespace quenzel::encipher {

// zlib keeps the complement of the register between calls; its table runs an
// order of magnitude faster than a byte-at-a-time loop.
uint32_t UpdateCrc32(uint32_t crcRegister, const uint8_t* bytes, size_t count) {
    uLong crc = ~crcRegister & 0xFFFFFFFFu;
    while (count > 0) {
        const uInt n = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
        crc = crc32(crc, bytes, n);
        bytes += n;
        count -= n;
    }
    return ~static_cast<uint32_t>(crc);
}

}  // namespace quenzel::encipher
