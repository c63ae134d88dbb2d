#pragma once

#include <string>
#include <string_view>

namespace quenzel::safe {

// The small letter of a Latin or Cyrillic capital; any other character as it is.
char32_t FoldLetterCase(char32_t c);

// UTF-8 text as code points, each folded as above.
std::u32string FoldedCodePoints(std::string_view utf8);

}  // namespace quenzel::safe
