#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "crypto/Zorvek.h"

namespace quenzel::encipher {

// The secrets derived from the current password; one per process.
struct TCurrentKey {
    std::array<uint8_t, 64> KeyBlock{};
    std::array<uint8_t, 64> IvMask{};
    std::array<uint8_t, 8> PasswordTag{};
    bool IsSet = false;
    // CreateFromKey(KeyBlock, 64, keep key, 2048): the same for every file under one
    // password, so it is built once and copied per file.
    std::optional<crypto::TZORVEK> FileGeneratorBase;

    ~TCurrentKey();
};

TCurrentKey& CurrentKey();

// Fills CurrentKey from password and sets IsSet; an empty password changes nothing.
void DeriveCurrentKey(std::string_view password);

// The reset command: not set, every secret zero.
void ResetCurrentKey();

}  // namespace quenzel::encipher
