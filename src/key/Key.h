#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "crypto/Zorvek.h"

namespace quenzel::key {

// What one password gives: the secrets every file, every check and the safe are
// keyed with.
struct KeyMaterial {
    std::array<uint8_t, 64> KeyBlock{};
    std::array<uint8_t, 64> IvMask{};
    std::array<uint8_t, 8> PasswordTag{};
    // CreateFromKey(KeyBlock, 64, keep key, 2048): the same for every file under one
    // password, so it is built once and copied per file.
    crypto::TZORVEK FileGeneratorBase;
};

// The key as a value: its bytes live on secret pages of their own and are zeroed
// when it goes, so whoever holds it decides how long the secrets last. Move-only:
// a second copy of the secrets is made on purpose (Clone), never by accident. A
// moved-from key holds nothing and may only be assigned or destroyed.
class Key {
  public:
    // A key of the given secrets, copied onto secret pages of its own.
    explicit Key(const KeyMaterial& material);
    Key(Key&&) noexcept = default;
    Key& operator=(Key&&) noexcept = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() = default;

    const std::array<uint8_t, 64>& KeyBlock() const { return material_->KeyBlock; }
    const std::array<uint8_t, 64>& IvMask() const { return material_->IvMask; }
    const std::array<uint8_t, 8>& PasswordTag() const { return material_->PasswordTag; }
    const crypto::TZORVEK& FileGeneratorBase() const { return material_->FileGeneratorBase; }

    // The same secrets in a key of their own: a command that runs on keeps the key
    // it started with, whatever becomes of the one it was given.
    Key Clone() const;

  private:
    struct Free {
        void operator()(KeyMaterial* material) const noexcept;
    };

    std::unique_ptr<KeyMaterial, Free> material_;
};

// The key of a password (8-bit bytes, not empty: std::invalid_argument).
Key DeriveKey(std::string_view password);

// Replaces current with the key of password; an empty password changes nothing.
void SetKeyFrom(std::optional<Key>& current, std::string_view password);

}  // namespace quenzel::key
