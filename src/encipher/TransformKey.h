#pragma once

#include <array>
#include <cstdint>

#include "crypto/Zorvek.h"

namespace quenzel::encipher {

// The part of the current key a transform needs, copied when a command starts:
// the workers of a batch read their own copy, never the process-wide CurrentKey,
// so a password change could not reach a command half-way.
struct TransformKey {
    std::array<uint8_t, 64> IvMask{};
    std::array<uint8_t, 8> PasswordTag{};
    // CreateFromKey(KeyBlock, 64, keep key, 2048), copied and re-keyed per file.
    crypto::TZORVEK FileGeneratorBase;

    static TransformKey FromCurrentKey();
    ~TransformKey();
};

}  // namespace quenzel::encipher
