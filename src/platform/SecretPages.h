#pragma once

#include <cstddef>

namespace quenzel::platform {

// Memory for secrets (key material, the safe's records, plaintext payloads): whole
// pages of their own, left out of core dumps (MADV_DONTDUMP) and locked in memory
// (mlock) so they never reach the swap, as far as RLIMIT_MEMLOCK allows; beyond
// it they stay unlocked, quietly.

// bytes zero bytes; throws std::bad_alloc when the pages cannot be had.
void* AllocateSecretPages(std::size_t bytes);
// Zeroes the block first; block may be null.
void FreeSecretPages(void* block, std::size_t bytes) noexcept;

// For secrets that live in static storage: the pages around [data, data + bytes)
// are left out of dumps and locked where allowed, for the rest of the process.
void KeepSecret(const void* data, std::size_t bytes) noexcept;

}  // namespace quenzel::platform
