/*
 * Folds capitals to small letters by code point, independent of any locale, and decodes UTF-8 into
 * such folded code points.
 */
#include "safe/LetterCase.h"

namespace quenzel::safe {

char32_t FoldLetterCase(char32_t c) {
    if (c >= U'A' && c <= U'Z') {
        return c + 0x20;
    }
    if (c >= 0x0410 && c <= 0x042F) {
        return c + 0x20;
    }
    // These capitals lie 0x50 before their small letters: U+0401 becomes U+0451.
    if (c >= 0x0400 && c <= 0x040F) {
        return c + 0x50;
    }
    return c == 0x0490 ? 0x0491 : c;
}

std::u32string FoldedCodePoints(std::string_view utf8) {
    std::u32string folded;
    folded.reserve(utf8.size());  // never reallocated, so no copy is left behind
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. D0 81
        // gives 0x10, then 0x401.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        folded.push_back(FoldLetterCase(c));
    }
    return folded;
}

}  // namespace quenzel::safe
