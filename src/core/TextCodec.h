#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenzel::core {

// Core text is bytes in code page Windows-1251, as passwords and key files have
// always been. The front ends speak UTF-8 and convert here, in one place.

// nullopt when utf8 is not valid UTF-8 or holds a character code page 1251 lacks.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);

// One character: every byte has one (all in the Basic Multilingual Plane);
// nullopt for a character the code page lacks.
char32_t Cp1251ToUnicode(uint8_t byte);
std::optional<uint8_t> UnicodeToCp1251(char32_t c);

}  // namespace quenzel::core
