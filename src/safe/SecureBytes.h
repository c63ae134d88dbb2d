#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/SecretPages.h"

namespace quenzel::safe {

// Zeroes every block it hands back, so that a vector of secrets leaves nothing
// behind when it grows or dies (clear() alone keeps the bytes in its capacity).
// The blocks are secret pages: out of core dumps, and out of the swap where allowed.
template <typename T>
struct SecureAllocator {
    using value_type = T;

    SecureAllocator() = default;
    template <typename U>
    SecureAllocator(const SecureAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > SIZE_MAX / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(platform::AllocateSecretPages(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        platform::FreeSecretPages(block, count * sizeof(T));
    }

    template <typename U>
    bool operator==(const SecureAllocator<U>&) const noexcept {
        return true;
    }
};

// Payloads and other plaintext buffers.
using SecureBytes = std::vector<uint8_t, SecureAllocator<uint8_t>>;

}  // namespace quenzel::safe
