/*
 * Checks that a key file's content becomes the password unchanged, and that an empty password
 * leaves the current key alone. The two meet in the missing file: ReadKeyFile gives empty text for
 * it, and SetKeyFrom ignores empty text.
 */
#include "key/KeyFile.h"

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "core/SecretText.h"
#include "key/Key.h"
#include "platform/File.h"
#include "support/TempDir.h"

namespace quenzel::key {
namespace {

using namespace quenzel::testing;

TEST(KeyFile, WholeContentByteForByte) {
    TempDir dir;
    // The length is given because the content holds a zero byte; without it the string would end
    // after 11 of the 17 bytes.
    const std::string content("pass word\r\n\0tail\n", 17);
    WriteFile(dir.Path("key.txt"), content);
    EXPECT_EQ(ReadKeyFile(dir.Path("key.txt")).Text(), content);
    EXPECT_EQ(ReadKeyFile(dir.Path("missing.txt")).Text(), "");
    // Unlike ReadKeyFile, this one reports a missing file as an error.
    EXPECT_THROW(ReadKeyFileContent(dir.Path("missing.txt")), core::EFileError);
    std::string big(100000, 'k');
    WriteFile(dir.Path("big.txt"), big);
    EXPECT_EQ(ReadKeyFile(dir.Path("big.txt")).Text(), big);
}

// Programs started side by side may read one key file at the same moment.
TEST(KeyFile, ReadWhileAnotherProgramHoldsIt) {
    TempDir dir;
    WriteFile(dir.Path("key.txt"), std::string("shared"));
    // held stays open until the test ends, so the read happens while the other handle exists.
    const auto held = platform::File::OpenExclusive(dir.Path("key.txt"), platform::Access::Read);
    EXPECT_EQ(ReadKeyFile(dir.Path("key.txt")).Text(), "shared");
}

TEST(PasswordEntry, TypedPasswordSetsTheKeyAndNothingTypedKeepsIt) {
    std::optional<Key> current;
    core::SecretText entered(std::string("typed"));
    SetKeyFrom(current, entered.Text());
    ASSERT_TRUE(current.has_value());
    // A copy, so that a key replaced by the second call would show as a different tag.
    const auto tag = current->PasswordTag();
    // Nothing entered (a cancelled dialog): the key stays as it was.
    SetKeyFrom(current, core::SecretText().Text());
    EXPECT_TRUE(current.has_value());
    EXPECT_EQ(current->PasswordTag(), tag);
}

}  // namespace
}  // namespace quenzel::key
