/*
 * Serves a keystream from two sources in order: the bytes drawn beforehand, then the generator
 * that continues after them. One request may span both.
 */
#include "encipher/FileKeystream.h"

#include <algorithm>
#include <cstring>

#include "core/SecureZero.h"
#include "encipher/KeystreamPipe.h"

namespace quenzel::encipher {

FileKeystream::~FileKeystream() {
    core::SecureZero(drawn_.data(), drawn_.size());
}

int64_t FileKeystream::TakeDrawn(uint8_t* buffer, int64_t count, bool xorOver) {
    // With 10 bytes drawn, 8 used and 5 asked for, n is 2 and the generator supplies the other 3.
    const auto n = static_cast<size_t>(
        std::clamp<int64_t>(count, 0, static_cast<int64_t>(drawn_.size() - used_)));
    const uint8_t* from = drawn_.data() + used_;
    if (xorOver) {
        XorInto(buffer, from, n);
    } else if (n > 0) {
        std::memcpy(buffer, from, n);
    }
    used_ += n;
    return static_cast<int64_t>(n);
}

void FileKeystream::FillBytes(uint8_t* buffer, int64_t count) {
    const int64_t n = TakeDrawn(buffer, count, false);
    generator_.FillBytes(buffer + n, count - n);
}

void FileKeystream::XorBytes(uint8_t* buffer, int64_t count) {
    const int64_t n = TakeDrawn(buffer, count, true);
    generator_.XorBytes(buffer + n, count - n);
}

}  // namespace quenzel::encipher
