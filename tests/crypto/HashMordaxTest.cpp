#include "crypto/HashMordax.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace quenzel::crypto {
namespace {

using Digest = std::array<uint8_t, 16>;

Digest Hash(const std::vector<uint8_t>& message, int rounds = 5) {
    Digest d;
    THashMordax::HashOnce(message.data(), static_cast<int64_t>(message.size()), rounds, d.data());
    return d;
}

std::string Hex(const Digest& d) {
    std::string text;
    for (uint8_t b : d) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

std::vector<uint8_t> Message(size_t length) {
    std::vector<uint8_t> m(length);
    for (size_t i = 0; i < length; ++i) {
        m[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return m;
}

TEST(HashMordax, DeterministicAndSensitiveForEveryLength) {
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 20u, 32u, 16384u}) {
        const auto m = Message(length);
        EXPECT_EQ(Hash(m), Hash(m)) << length;
        if (length > 0) {
            auto changed = m;
            changed.back() ^= 1;
            EXPECT_NE(Hash(changed), Hash(m)) << length;
        }
    }
    // The rounds count.
    EXPECT_NE(Hash(Message(20), 5), Hash(Message(20), 4));
    EXPECT_NE(Hash({}, 0), Hash({}, 5));
}

// Digests of Message(length) from the literal second implementation,
// scripts/reference-cipher.py (hash_mordax). Each length ends in a partial block,
// whose substitution comes before its XOR: alone (1, 15 bytes) or after one or two
// full blocks (17, 33 bytes).
TEST(HashMordax, PartialBlocksMatchTheReferenceImplementation) {
    const std::pair<size_t, std::string> cases[] = {
        {1, "b043c9fba0adccade9b7d473e72ad4f3"},
        {15, "da49a9665cdff2b147f78dfb7f41f636"},
        {17, "0a86f17861a7d36fadcd1c0686e382bd"},
        {33, "f80bcb61b264eac346a3e0770c5deddf"},
    };
    for (const auto& [length, digest] : cases) {
        EXPECT_EQ(Hex(Hash(Message(length))), digest) << length << " bytes";
    }
}

TEST(HashMordax, DigestCanBeReadTwice) {
    THashMordax h(5);
    const auto m = Message(20);
    h.Update(m.data(), 20, true, true);
    Digest a;
    Digest b;
    h.Digest(a.data());
    h.Digest(b.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, Hash(m));
}

TEST(HashMordax, PartialBlockDiffersFromPaddedFullBlock) {
    // A 20-byte message is one block and a 4-byte partial block; its digest is not
    // that of the message padded to 32 bytes with the chaining value's bytes.
    auto m20 = Message(20);
    auto m32 = m20;
    m32.resize(32, 0);
    EXPECT_NE(Hash(m20), Hash(m32));
    EXPECT_NE(Hash(Message(16)), Hash(Message(20)));
}

TEST(HashMordax, SplitUpdateMatchesOneShotAndHashesDoNotDisturbEachOther) {
    const auto m = Message(64);
    THashMordax split(5);
    split.Update(m.data(), 32, true, false);
    // Another hash keys its own cipher in between.
    const auto other = Message(48);
    const Digest otherDigest = Hash(other);
    split.Update(m.data() + 32, 32, false, true);
    Digest d;
    split.Digest(d.data());
    EXPECT_EQ(d, Hash(m));
    EXPECT_EQ(otherDigest, Hash(other));
}

TEST(HashMordax, RejectsRoundsAboveSixteen) {
    EXPECT_THROW(THashMordax(17), std::invalid_argument);
    EXPECT_THROW(THashMordax(-1), std::invalid_argument);
    EXPECT_NO_THROW(THashMordax(16));
}

}  // namespace
}  // namespace quenzel::crypto
