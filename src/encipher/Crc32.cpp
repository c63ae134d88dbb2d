#include "encipher/Crc32.h"

#include <isa-l/crc.h>

namespace quenzel::encipher {

// ISA-L's gzip CRC is zlib's: it takes and returns the complement of the
// register. It folds with carry-less multiplies where the CPU has them (picked
// at run time), several times faster than zlib's tables on large files.
uint32_t UpdateCrc32(uint32_t crcRegister, const uint8_t* bytes, size_t count) {
    return ~crc32_gzip_refl(~crcRegister, bytes, count);
}

}  // namespace quenzel::encipher
