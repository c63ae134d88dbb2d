/*
 * Checks that a secret's characters do not linger in memory the string still owns after a move, a
 * truncation or a clear, while the text itself survives moving and growing.
 */
#include "core/SecretText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quenzel::core {
namespace {

// Every byte the string owns, used or not, is zero.
bool AllZero(const std::string& text) {
    // Goes up to capacity(), not size(): an emptied string keeps its buffer, and old characters
    // would sit past its end.
    return std::all_of(text.data(), text.data() + text.capacity(), [](char c) { return c == 0; });
}

// A short text lives inside the object: a plain move would leave it there.
TEST(SecretText, AMoveLeavesNothingBehindWhateverTheLength) {
    for (const std::string& text : {std::string("short"), std::string(100, 'p')}) {
        // Built from a copy, so that text remains the expected value after the moves.
        SecretText from{std::string(text)};
        SecretText to(std::move(from));
        EXPECT_EQ(to.Text(), text);
        EXPECT_TRUE(from.Empty());
        EXPECT_TRUE(AllZero(from.Text()));
        SecretText assigned;
        assigned = std::move(to);
        EXPECT_EQ(assigned.Text(), text);
        EXPECT_TRUE(AllZero(to.Text()));
    }
}

TEST(SecretText, GrowsKeepingItsTextAndDropsItsEndZeroed) {
    SecretText text;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        text.Append(c);
        expected += c;
    }
    text.Append(std::string_view("tail"));
    EXPECT_EQ(text.Text(), expected + "tail");
    text.Truncate(3);
    EXPECT_EQ(text.Text(), "abc");
    // The text was 1000 + 4 = 1004 characters long, so offsets 3 to 1003 are what the truncation
    // dropped.
    EXPECT_TRUE(std::all_of(text.Text().data() + 3, text.Text().data() + 1004,
                            [](char c) { return c == 0; }));
    text.Clear();
    EXPECT_TRUE(AllZero(text.Text()));
}

}  // namespace
}  // namespace quenzel::core
