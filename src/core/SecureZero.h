#pragma once

#include <cstddef>
#include <cstring>
#include <string>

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

// The whole buffer, not only the characters in use: what a shorter value left
// behind goes too. The string is empty afterwards.
template <typename Char>
void SecureZeroString(std::basic_string<Char>& text) {
    text.resize(text.capacity());
    SecureZero(text.data(), text.size() * sizeof(Char));
    text.clear();
}

}  // namespace quenzel::core
