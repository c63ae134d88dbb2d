/*
 * Checks password generation from the character sets to the drawn text, and the storing of the
 * chosen set. CharacterSets feeds BuildCharset and DefaultCharset, whose result DrawPassword
 * indexes with bytes from a source or generator. Sets are held as Windows-1251, one byte per
 * character, so sizes and indexes count characters. Fixed byte sources make the drawn passwords
 * exactly predictable.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "passgen/CharacterSets.h"
#include "passgen/DrawPassword.h"
#include "passgen/RememberedCharset.h"
#include "support/TempDir.h"

namespace quenzel::passgen {
namespace {

using namespace quenzel::testing;

TEST(CharacterSets, ByteForByteInWindows1251) {
    const auto& sets = CharacterSets();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Latin upper", "ABCDEFGHIJKLMNOPQRSTUVWXUYZ"},
        {"Latin lower", "abcdefghijklmnopqrstuvwxyz"},
        {"Russian upper", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯ"},
        {"Russian lower", "абвгдежзийклмнопрстуфхцчшщьыъэюя"},
        {"Common chars", "~!@#$%^&*()+-=\\/|:;<>,.?"},
        {"Numeric chars", "01234567890"},
    };
    // Latin upper has 27 because U stands in it twice, and the digits have 11 because 0 both opens
    // and closes them. Removing the repeats would change which character a given byte selects.
    const std::vector<size_t> lengths = {27, 26, 32, 32, 24, 11};
    for (size_t i = 0; i < kSetCount; ++i) {
        EXPECT_EQ(sets[i].caption, expected[i].first);
        EXPECT_EQ(sets[i].chars.size(), lengths[i]) << sets[i].caption;
        EXPECT_EQ(core::Cp1251ToUtf8(sets[i].chars), expected[i].second) << sets[i].caption;
    }
    // The soft sign, 0xDC, comes at index 26, where alphabetical order would have the hard sign,
    // 0xDA. The order matters because drawing goes by index.
    EXPECT_EQ(static_cast<uint8_t>(sets[2].chars[26]), 0xDC);
    EXPECT_EQ(static_cast<uint8_t>(sets[3].chars[31]), 0xFF);
    // 27 upper + 26 lower + 11 digits = 64.
    EXPECT_EQ(DefaultCharset().size(), 64u);
    EXPECT_EQ(DefaultCharset(),
              std::string(sets[0].chars) + std::string(sets[1].chars) + std::string(sets[5].chars));
}

TEST(BuildCharset, TicksInItemOrderOrTheCustomText) {
    const auto& sets = CharacterSets();
    const std::string upper(sets[0].chars), lower(sets[1].chars), ru(sets[3].chars),
        common(sets[4].chars), digits(sets[5].chars);
    struct Case {
        SetTicks ticks;
        bool custom;
        std::string customText, expected;
    };
    // Ticks follow the order of CharacterSets and the chosen sets are joined in that order. With
    // custom on, the text is taken as it is, even when empty; with custom off, the text is
    // ignored, as "xyz" shows.
    const std::vector<Case> cases = {
        {{}, false, "", ""},
        {{true, false, false, false, false, true}, false, "", upper + digits},
        {{false, false, false, true, true, false}, false, "xyz", ru + common},
        {{true, true, true, true, true, true},
         false,
         "",
         upper + lower + std::string(sets[2].chars) + ru + common + digits},
        {{true, false, false, false, false, true}, true, "ab\\c", "ab\\c"},  // overrides ticks
        {{true, true, false, false, false, false}, true, "", ""},
        {{}, true, "q", "q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildCharset(c.ticks, c.custom, c.customText), c.expected);
    }
    EXPECT_EQ(BuildCharset({true, false, false, false, false, true}, false, "").size(), 38u);
}

// Text that is not entirely a whole number, or does not fit an int, falls back to 8. Zero and
// negative numbers pass through unchanged, so DrawPassword has to deal with them.
TEST(ParseLength, WholeNumbersOrEight) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"8", 8}, {"20", 20}, {"500", 500}, {"0", 0},   {"-3", -3},
        {"", 8},  {"abc", 8}, {"12x", 8},   {"1.5", 8}, {"99999999999", 8},
    };
    for (const auto& [text, length] : cases) {
        EXPECT_EQ(ParseLength(text), length) << text;
    }
}

// A fixed byte source that counts its calls.
struct FixedSource {
    std::vector<uint8_t> bytes;
    int calls = 0;
    // The returned function keeps a pointer to this object, which must outlive it. Each call
    // copies from the start of bytes again, so a second fill would repeat the first; the call
    // count reveals such refills.
    ByteSource Source() {
        return [this](uint8_t* buffer, size_t count) {
            ++calls;
            ASSERT_LE(count, bytes.size());
            std::copy_n(bytes.begin(), count, buffer);
        };
    }
};

TEST(DrawPassword, CharacterAtByteModLengthFromOneFill) {
    // Modulo 11 these bytes give 0, 10, 0, 10, 1, 2, 9, 0, and indexes 0 and 10 both hold "0".
    FixedSource fixed{{0, 10, 11, 21, 1, 255, 9, 22}};
    auto password = DrawPassword(fixed.Source(), CharacterSets()[5].chars, 8);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->Text(), "00001290");  // b mod 11 of 0 and 10 both give "0"
    EXPECT_EQ(fixed.calls, 1);

    // The bias that b mod L leaves: the first 256 mod 11 = 3 characters come one
    // time more often, and "0" twice over as it stands twice in the set.
    std::vector<uint8_t> all(256);
    for (int b = 0; b < 256; ++b) {
        all[b] = static_cast<uint8_t>(b);
    }
    FixedSource every{all};
    const auto drawn = DrawPassword(every.Source(), CharacterSets()[5].chars, 256);
    ASSERT_TRUE(drawn);
    const std::string& text = drawn->Text();
    // 256 = 23 * 11 + 3, so indexes 0 to 2 come 24 times and the others 23. "0" sits at index 0
    // (24) and at index 10 (23), 47 in total.
    EXPECT_EQ(std::count(text.begin(), text.end(), '0'), 24 + 23);
    EXPECT_EQ(std::count(text.begin(), text.end(), '2'), 24);
    EXPECT_EQ(std::count(text.begin(), text.end(), '3'), 23);
}

// The empty set is checked before the length range, so an empty set with -1 returns nothing while
// "abc" with -1 throws. Both outcomes are settled before the source is asked for bytes.
TEST(DrawPassword, NothingOrARangeErrorWithoutDrawing) {
    FixedSource fixed{std::vector<uint8_t>(16)};
    EXPECT_FALSE(DrawPassword(fixed.Source(), "", 8));
    EXPECT_FALSE(DrawPassword(fixed.Source(), "abc", 0));
    EXPECT_FALSE(DrawPassword(fixed.Source(), "", -1));  // no set: nothing, not an error
    EXPECT_THROW(DrawPassword(fixed.Source(), "abc", -1), std::range_error);
    EXPECT_THROW(DrawPassword(fixed.Source(), "abc", kMaxLength + 1), std::range_error);
    EXPECT_EQ(fixed.calls, 0);
}

TEST(DrawPassword, GeneratorStreamIsUsedInOrder) {
    const uint8_t key[4] = {1, 2, 3, 4};
    auto generator = crypto::TZORVEK::CreateFromKey(key, 4, false, 16);
    // Copied before the first draw, so the copy replays the same 40 bytes that the two draws
    // consume.
    auto reference = generator;
    const auto first = DrawPassword(generator, DefaultCharset(), 20);
    const auto second = DrawPassword(generator, DefaultCharset(), 20);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->Text(), second->Text());
    std::vector<uint8_t> bytes(40);
    reference.FillBytes(bytes.data(), 40);
    std::string expected;
    for (uint8_t b : bytes) {
        expected += DefaultCharset()[b % 64];
    }
    // Equality holds only if each draw takes exactly 20 bytes and the second carries on where the
    // first stopped; bytes fetched ahead and dropped would shift the second password.
    EXPECT_EQ(first->Text() + second->Text(), expected);
}

TEST(RememberedCharset, DefaultOnlyWhenTheKeyIsMissing) {
    TempDir dir;
    settings::Settings settings(dir.Path("options.ini"));
    EXPECT_EQ(ReadRememberedCharset(settings), DefaultCharset());
    // The file is written after the Settings object was made and first read, yet the final check
    // reads other=1 through that same object.
    WriteFile(dir.Path("options.ini"), std::string("[main]\nother=1\n"));
    EXPECT_EQ(ReadRememberedCharset(settings), DefaultCharset());
    // An empty set that was stored is a value of its own and must not turn back into the default.
    RememberCharset(settings, "");
    EXPECT_EQ(ReadRememberedCharset(settings), "");
    // High Windows-1251 bytes, the backslash and characters with a meaning in ini files must all
    // survive the round trip.
    const std::string raw = std::string(CharacterSets()[3].chars) + "\\/;=#";
    RememberCharset(settings, raw);
    EXPECT_EQ(ReadRememberedCharset(settings), raw);
    EXPECT_EQ(settings.ReadString("main", "other"), "1");
}

}  // namespace
}  // namespace quenzel::passgen
