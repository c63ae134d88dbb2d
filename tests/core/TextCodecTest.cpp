/*
 * Checks the conversion between Windows-1251 and Unicode in both directions, by single character
 * and by whole text. Expected values come from the table and the small encoder here, not from the
 * codec under test, so an error in the codec cannot hide itself. Text that is malformed or has no
 * byte in the code page must give no result at all, not a substitute character.
 */
#include "core/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace quenzel::core {
namespace {

// Windows-1251, bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. 0x98, which
// the code page leaves unassigned, is the C1 control U+0098.
constexpr char32_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
};

// Encodes up to three bytes, enough for code points up to U+FFFF and so for every character of the
// table. U+0416 takes two: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96. U+20AC takes three: E2 82
// AC.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(TextCodecTest, EveryHighByteRoundTripsThroughItsCharacter) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        // Byte 0xE6 gives 0x0410 + 0x26 = U+0436; byte 0x88 gives kHigh[8], U+20AC.
        const char32_t expected = b >= 0xC0 ? char32_t(0x0410 + (b - 0xC0)) : kHigh[b - 0x80];
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251ToUnicode(static_cast<uint8_t>(b)), expected);
        EXPECT_EQ(UnicodeToCp1251(expected), std::optional<uint8_t>(static_cast<uint8_t>(b)));
        EXPECT_EQ(Cp1251ToUtf8(byte), Utf8(expected));
        EXPECT_EQ(Utf8ToCp1251(Utf8(expected)), byte);
    }
    // All 256 bytes in one text, there and back.
    std::string all;
    // Adds the lower half, 0x00 included, which the loop above does not reach; a conversion that
    // stopped at a NUL would fail here.
    for (int b = 0; b <= 0xFF; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(TextCodecTest, RefusesWhatIsNotUtf8OrNotInTheCodePage) {
    // An overlong form spends more bytes than its value needs: C0 80 would decode to 0. F4 90 80
    // 80 would decode to 0x110000, one past the last code point.
    const std::pair<const char*, std::string> cases[] = {
        {"overlong two bytes", "a\xC0\x80"},
        {"overlong slash", "\xC1\xAF"},
        {"overlong three bytes", "\xE0\x80\x80"},
        {"overlong four bytes", "\xF0\x80\x80\x80"},
        {"a high surrogate", "\xED\xA0\x80"},
        {"a low surrogate", "\xED\xBF\xBF"},
        {"cut after a two-byte lead", "x\xD0"},
        {"cut after a three-byte lead", "\xE2\x80"},
        {"a lone continuation byte", "\x80"},
        {"a lead that is never valid", "\xFF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"a character after the cut", "\xD0z"},
        {"U+0100, outside the code page", "\xC4\x80"},
        {"a CJK character", "\xE6\x97\xA5"},
        {"the replacement character", "\xEF\xBF\xBD"},
        {"an emoji", "\xF0\x9F\x98\x80"},
        {"U+0099, a C1 control the code page lacks", "\xC2\x99"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(Utf8ToCp1251(text), std::nullopt) << name;
    }
    EXPECT_EQ(UnicodeToCp1251(0xFFFD), std::nullopt);
    // U+0098 has a byte but U+0099 has none, since byte 0x99 stands for U+2122.
    EXPECT_EQ(UnicodeToCp1251(0x0099), std::nullopt);
}

}  // namespace
}  // namespace quenzel::core
