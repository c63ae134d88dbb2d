/*
 * Derives a key from a password and checks the secrets that result: equal passwords must give
 * equal secrets, a reset must clear them, and the values must match both fixed hex strings and a
 * Python script run as a child process. Deriving and resetting act on one shared current key,
 * which the tests read back through CurrentKey(). A key left over from one test would therefore be
 * seen by the next. The last test needs no key and checks the checksum alone.
 */
#include "encipher/CurrentKey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encipher/Crc32.h"

namespace quenzel::encipher {
namespace {

// Each byte becomes two digits, zero-padded, so 0x0a gives "0a" and 8 bytes give 16 characters;
// buf's third byte holds the terminator.
std::string Hex(const uint8_t* data, size_t n) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        s += buf;
    }
    return s;
}

class CurrentKeyTest : public ::testing::Test {
  protected:
    // The first test expects no key to be set when it starts, so each test must leave none behind.
    void TearDown() override { ResetCurrentKey(); }
};

TEST_F(CurrentKeyTest, SamePasswordSameSecretsAndEmptyPasswordChangesNothing) {
    EXPECT_FALSE(CurrentKey().IsSet);
    DeriveCurrentKey("");
    EXPECT_FALSE(CurrentKey().IsSet);
    EXPECT_EQ(CurrentKey().PasswordTag, (std::array<uint8_t, 8>{}));

    DeriveCurrentKey("correct horse");
    ASSERT_TRUE(CurrentKey().IsSet);
    // A copy, not a reference, so the later derivations cannot change what they are compared with.
    const TCurrentKey first = CurrentKey();
    // With a key already set, an empty password must keep it rather than clear it.
    DeriveCurrentKey("");
    EXPECT_EQ(CurrentKey().PasswordTag, first.PasswordTag);
    EXPECT_EQ(CurrentKey().KeyBlock, first.KeyBlock);
    EXPECT_EQ(CurrentKey().IvMask, first.IvMask);

    DeriveCurrentKey("Correct horse");
    EXPECT_NE(CurrentKey().PasswordTag, first.PasswordTag);
    EXPECT_NE(CurrentKey().KeyBlock, first.KeyBlock);
    EXPECT_NE(CurrentKey().IvMask, first.IvMask);

    DeriveCurrentKey("correct horse");
    EXPECT_EQ(CurrentKey().PasswordTag, first.PasswordTag);
    EXPECT_EQ(CurrentKey().KeyBlock, first.KeyBlock);
    EXPECT_EQ(CurrentKey().IvMask, first.IvMask);
}

TEST_F(CurrentKeyTest, ResetClearsEverySecret) {
    DeriveCurrentKey("x");
    ResetCurrentKey();
    EXPECT_FALSE(CurrentKey().IsSet);
    EXPECT_EQ(CurrentKey().PasswordTag, (std::array<uint8_t, 8>{}));
    EXPECT_EQ(CurrentKey().KeyBlock, (std::array<uint8_t, 64>{}));
    EXPECT_EQ(CurrentKey().IvMask, (std::array<uint8_t, 64>{}));
    EXPECT_FALSE(CurrentKey().FileGeneratorBase.has_value());
}

// Every enciphered file on disk depends on these values: a change to the tables,
// the generator, the hash or the derivation shows up here first.
TEST_F(CurrentKeyTest, DerivationIsStable) {
    DeriveCurrentKey("Quenzel");
    EXPECT_EQ(Hex(CurrentKey().PasswordTag.data(), 8), "f0d0f9d14f3ffa86");
    EXPECT_EQ(Hex(CurrentKey().KeyBlock.data(), 8), "78ce7e3c7708b842");
    EXPECT_EQ(Hex(CurrentKey().IvMask.data(), 8), "b667d9a44f098346");
}

// A slow second implementation, written straight from the definitions, agrees.
TEST_F(CurrentKeyTest, AgreesWithTheLiteralReferenceImplementation) {
    const char* source = std::getenv("QUENZEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // Ten characters, seventy characters, and bytes above 127.
    for (const std::string& password :
         std::vector<std::string>{"Ten chars!", std::string(70, 'z'), "p\xE0\xFF\x80ss"}) {
        DeriveCurrentKey(password);
        const std::string expected = Hex(CurrentKey().PasswordTag.data(), 8) + " " +
                                     Hex(CurrentKey().KeyBlock.data(), 8) + " " +
                                     Hex(CurrentKey().IvMask.data(), 8);
        // The quotes keep the shell from splitting at the space, so a password added to the list
        // must not contain a single quote.
        const std::string command =
            "python3 '" + std::string(source) + "/scripts/reference-cipher.py' '" + password + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = {};
        ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
        EXPECT_EQ(pclose(pipe), 0);
        // fgets keeps the line break, hence the added "\n".
        EXPECT_EQ(std::string(line), expected + "\n") << password;
    }
}

TEST(Crc32, IsJamCrcAndCarriesAcrossChunks) {
    const std::string digits = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(digits.data());
    // This is the complement of the usual CRC-32 check value 0xCBF43926: the final inversion is
    // left out, so a result can serve as the next chunk's start.
    EXPECT_EQ(UpdateCrc32(kCrcPreset, bytes, 9), 0x340BC6D9u);
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(kCrcPreset, bytes, 4), bytes + 4, 5), 0x340BC6D9u);
}

}  // namespace
}  // namespace quenzel::encipher
