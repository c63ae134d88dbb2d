/*
 * Checks how a password reaches the program, from a key file or typed in. A key file is read whole
 * and unaltered; when it is missing, ReadKeyFile gives an empty string where ReadKeyFileContent
 * throws. The typed password and the current key keep their values between calls, so the last test
 * depends on the order of its steps and resets the key at its end.
 */
#include "encipher/KeyFile.h"

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "encipher/CurrentKey.h"
#include "encipher/PasswordEntry.h"
#include "platform/File.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

using namespace quenzel::testing;

TEST(KeyFile, WholeContentByteForByte) {
    TempDir dir;
    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after 11 bytes.
    const std::string content("pass word\r\n\0tail\n", 17);
    WriteFile(dir.Path("key.txt"), content);
    EXPECT_EQ(ReadKeyFile(dir.Path("key.txt")), content);
    EXPECT_EQ(ReadKeyFile(dir.Path("missing.txt")), "");
    EXPECT_THROW(ReadKeyFileContent(dir.Path("missing.txt")), core::EFileError);
    std::string big(100000, 'k');
    WriteFile(dir.Path("big.txt"), big);
    EXPECT_EQ(ReadKeyFile(dir.Path("big.txt")), big);
}

// Programs started side by side may read one key file at the same moment.
TEST(KeyFile, ReadWhileAnotherProgramHoldsIt) {
    TempDir dir;
    WriteFile(dir.Path("key.txt"), std::string("shared"));
    const auto held = platform::File::OpenExclusive(dir.Path("key.txt"), platform::Access::Read);
    EXPECT_EQ(ReadKeyFile(dir.Path("key.txt")), "shared");
}

TEST(PasswordEntry, TakingTheEnteredPasswordSetsTheKeyAndEmptiesIt) {
    EnteredPassword() = "typed";
    TakeEnteredPassword();
    EXPECT_TRUE(EnteredPassword().empty());
    ASSERT_TRUE(CurrentKey().IsSet);
    const auto tag = CurrentKey().PasswordTag;
    // Nothing entered (a cancelled dialog): the key stays as it was.
    TakeEnteredPassword();
    EXPECT_TRUE(CurrentKey().IsSet);
    EXPECT_EQ(CurrentKey().PasswordTag, tag);
    // The key would otherwise still be set for later tests in this process.
    ResetCurrentKey();
}

}  // namespace
}  // namespace quenzel::encipher
