#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/SecretText.h"
#include "crypto/Zorvek.h"

namespace quenzel::passgen {

// The generator's length when its field holds no whole number.
inline constexpr int kFallbackLength = 8;
// A longer password is no longer one; the window would choke on its text.
inline constexpr int kMaxLength = 1000000;

// The number in the length field: a whole number, else kFallbackLength.
int ParseLength(std::string_view text);

// Fills count bytes with random values in one call.
using ByteSource = std::function<void(uint8_t* buffer, std::size_t count)>;

// length characters of charset, one per drawn byte b: the character at b mod L.
// Nothing when charset is empty or length is 0. A negative length, or one above
// kMaxLength, throws std::range_error before anything is drawn.
std::optional<core::SecretText> DrawPassword(const ByteSource& source, std::string_view charset,
                                             int length);
std::optional<core::SecretText> DrawPassword(crypto::TZORVEK& generator, std::string_view charset,
                                             int length);

}  // namespace quenzel::passgen
