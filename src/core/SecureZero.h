#pragma once

#include <cstddef>
#include <cstring>

namespace quenzel::core {

// Key material must not survive in memory; a plain memset before the end of a
// lifetime is a dead store the optimiser may remove, a call through a volatile
// pointer is not.
inline void SecureZero(void* data, std::size_t size) {
    static void* (*const volatile wipe)(void*, int, std::size_t) = std::memset;
    if (size != 0) {
        wipe(data, 0, size);
    }
}

template <typename T>
void SecureZeroObject(T& object) {
    SecureZero(&object, sizeof(T));
}

}  // namespace quenzel::core
