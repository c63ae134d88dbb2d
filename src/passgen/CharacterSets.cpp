#include "passgen/CharacterSets.h"

#include "core/Translate.h"

namespace quenzel::passgen {

namespace {

// The names are shown through core::Tr. The Russian sets end with soft sign, yeru, hard sign (0xDC,
// 0xDB, 0xDA), not in code page order, and leave out Yo.
constexpr std::array<CharacterSet, kSetCount> kSets = {{
    {core::TrLater("Latin upper"), "ABCDEFGHIJKLMNOPQRSTUVWXUYZ"},
    {core::TrLater("Latin lower"), "abcdefghijklmnopqrstuvwxyz"},
    {core::TrLater("Russian upper"),
     "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
     "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDC\xDB\xDA\xDD\xDE\xDF"},
    {core::TrLater("Russian lower"),
     "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
     "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFC\xFB\xFA\xFD\xFE\xFF"},
    {core::TrLater("Common chars"), "~!@#$%^&*()+-=\\/|:;<>,.?"},
    {core::TrLater("Numeric chars"), "01234567890"},
}};

}  // namespace

const std::array<CharacterSet, kSetCount>& CharacterSets() {
    return kSets;
}

std::string_view DefaultCharset() {
    return "ABCDEFGHIJKLMNOPQRSTUVWXUYZabcdefghijklmnopqrstuvwxyz01234567890";
}

std::string BuildCharset(const SetTicks& ticked, bool useCustom, std::string_view customText) {
    if (useCustom) {
        return std::string(customText);
    }
    std::string set;
    for (std::size_t i = 0; i < kSetCount; ++i) {
        if (ticked[i]) {
            set += kSets[i].chars;
        }
    }
    return set;
}

}  // namespace quenzel::passgen
