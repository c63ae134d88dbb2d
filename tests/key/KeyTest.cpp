#include "key/Key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenzel::key {
namespace {

std::string Hex(const uint8_t* data, size_t n) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        s += buf;
    }
    return s;
}

TEST(Key, SamePasswordSameSecretsAndEmptyPasswordChangesNothing) {
    std::optional<Key> current;
    SetKeyFrom(current, "");
    EXPECT_FALSE(current.has_value());
    EXPECT_THROW(DeriveKey(""), std::invalid_argument);

    SetKeyFrom(current, "correct horse");
    ASSERT_TRUE(current.has_value());
    const Key first = current->Clone();
    SetKeyFrom(current, "");
    EXPECT_EQ(current->PasswordTag(), first.PasswordTag());
    EXPECT_EQ(current->KeyBlock(), first.KeyBlock());
    EXPECT_EQ(current->IvMask(), first.IvMask());

    SetKeyFrom(current, "Correct horse");
    EXPECT_NE(current->PasswordTag(), first.PasswordTag());
    EXPECT_NE(current->KeyBlock(), first.KeyBlock());
    EXPECT_NE(current->IvMask(), first.IvMask());

    SetKeyFrom(current, "correct horse");
    EXPECT_EQ(current->PasswordTag(), first.PasswordTag());
    EXPECT_EQ(current->KeyBlock(), first.KeyBlock());
    EXPECT_EQ(current->IvMask(), first.IvMask());
}

// A clone is a key of its own: the original may go and the clone keeps every secret.
TEST(Key, CloneOutlivesItsOriginal) {
    std::optional<Key> current = DeriveKey("x");
    const std::array<uint8_t, 64> block = current->KeyBlock();
    const std::array<uint8_t, 64> mask = current->IvMask();
    const std::array<uint8_t, 8> tag = current->PasswordTag();
    const Key kept = current->Clone();
    current.reset();
    EXPECT_EQ(kept.KeyBlock(), block);
    EXPECT_EQ(kept.IvMask(), mask);
    EXPECT_EQ(kept.PasswordTag(), tag);
    EXPECT_NE(block, (std::array<uint8_t, 64>{}));
}

// Every enciphered file on disk depends on these values: a change to the tables,
// the generator, the hash or the derivation shows up here first.
TEST(Key, DerivationIsStable) {
    const Key key = DeriveKey("Quenzel");
    EXPECT_EQ(Hex(key.PasswordTag().data(), 8), "f01d824d6481d76c");
    EXPECT_EQ(Hex(key.KeyBlock().data(), 8), "78ce7e3c7708b842");
    EXPECT_EQ(Hex(key.IvMask().data(), 8), "b667d9a44f098346");
}

// A slow second implementation, written straight from the definitions, agrees.
TEST(Key, AgreesWithTheLiteralReferenceImplementation) {
    const char* source = std::getenv("QUENZEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // Ten characters, seventy characters, and bytes above 127.
    for (const std::string& password :
         std::vector<std::string>{"Ten chars!", std::string(70, 'z'), "p\xE0\xFF\x80ss"}) {
        const Key key = DeriveKey(password);
        const std::string expected = Hex(key.PasswordTag().data(), 8) + " " +
                                     Hex(key.KeyBlock().data(), 8) + " " +
                                     Hex(key.IvMask().data(), 8);
        const std::string command =
            "python3 '" + std::string(source) + "/scripts/reference-cipher.py' '" + password + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = {};
        ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_EQ(std::string(line), expected + "\n") << password;
    }
}

}  // namespace
}  // namespace quenzel::key
