/*
 * Checks, from a table of inputs and results, that control characters come out as visible escapes
 * while other text, stray non-UTF-8 bytes included, passes unchanged.
 */
#include "core/EscapeControls.h"

#include <gtest/gtest.h>

namespace quenzel::core {
namespace {

TEST(EscapeControlsTest, ControlCharactersAreWrittenOut) {
    // The explicit length 9 keeps the text after the NUL; the split literal stops \x9b from
    // swallowing the 2.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"two\nlines", "two\\nlines"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"red\x1b[31m", "red\\x1b[31m"},
        {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
        {"del\x7f", "del\\x7f"},
        {"csi \xc2\x9b"
         "2J",
         "csi \\u009b2J"},
        {"\xd0\xb6 \xc2\xa0 \xe6", "\xd0\xb6 \xc2\xa0 \xe6"},  // letters, no-break space, cp1251
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControls(c.text), c.shown);
    }
}

}  // namespace
}  // namespace quenzel::core
