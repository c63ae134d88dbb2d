/*
 * Verifies the constant tables of the crypto code by their properties rather than against a second
 * copy. Small helpers test for permutations and inverses, and the tests apply them to the
 * program's own tables, the S-box grid and the hash tables. One hash table is recomputed from its
 * mathematical definition, and the last test runs the generator script and compares its output
 * with the committed source.
 */
#include "crypto/tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quenzel::crypto {
namespace {

using Table = std::array<uint8_t, 256>;

// With 256 entries and 256 possible values, the absence of a repeat already proves that each value
// occurs.
bool IsPermutation(const Table& t) {
    std::array<bool, 256> seen{};
    for (uint8_t v : t) {
        if (seen[v]) {
            return false;
        }
        seen[v] = true;
    }
    return true;
}

// One direction is enough: if b leads each a[i] back to i, a cannot hold a value twice, so b also
// undoes a from the other side.
bool AreInverse(const Table& a, const Table& b) {
    for (int i = 0; i < 256; ++i) {
        if (b[a[i]] != i) {
            return false;
        }
    }
    return true;
}

// The result is an inverse only when t is a permutation; with a repeated value the later index
// would win and absent values would stay 0.
Table Inverse(const Table& t) {
    Table inv{};
    for (int i = 0; i < 256; ++i) {
        inv[t[i]] = static_cast<uint8_t>(i);
    }
    return inv;
}

Table TextHead() {
    Table head{};
    std::copy(TextSubstitution.begin(), TextSubstitution.begin() + 256, head.begin());
    return head;
}

TEST(Tables, OwnPermutationsAreDistinctPermutations) {
    const std::vector<Table> own = {BaseTable1, BaseTable2, BaseTableQ, KeySubstitution,
                                    TextHead()};
    for (size_t i = 0; i < own.size(); ++i) {
        EXPECT_TRUE(IsPermutation(own[i])) << i;
        // Compares with earlier tables only, so each pair is checked once and no table meets
        // itself.
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(own[i], own[j]) << i << " vs " << j;
        }
    }
    // The tail of the text substitution continues with the grid's first cell.
    EXPECT_TRUE(
        std::equal(TextSubstitution.begin() + 256, TextSubstitution.end(), SBoxGrid[0].begin()));
}

TEST(Tables, GridCellsAreInversePairs) {
    for (int cell = 0; cell < 64; ++cell) {
        EXPECT_TRUE(IsPermutation(SBoxGrid[cell])) << cell;
        EXPECT_TRUE(AreInverse(SBoxGrid[cell], InverseSBoxGrid[cell])) << cell;
    }
}

TEST(Tables, HashTables) {
    for (const Table* t : {&HashTable1, &HashTable2, &HashTable3, &HashTable4, &HashTable5}) {
        EXPECT_TRUE(IsPermutation(*t));
    }
    EXPECT_TRUE(AreInverse(HashTable1, HashTable2));
    EXPECT_EQ(HashTable1[0], 0xB1);  // Square's Se
    EXPECT_EQ(HashTable3[0], 0xA3);  // Skipjack's F
    // HashTable4 is left out of this list because it would equal itself.
    for (const Table* t : {&HashTable1, &HashTable2, &HashTable3, &HashTable5}) {
        EXPECT_NE(HashTable4, *t);
        EXPECT_NE(HashTable4, Inverse(*t));
    }
    EXPECT_EQ(HashInitWords[0], 0x452821E6u);
    EXPECT_EQ(HashInitWords[9], 0x8979FB1Bu);   // last word of Blowfish's P-array
    EXPECT_EQ(HashInitWords[10], 0xD1310BA6u);  // first word of its first S-box
    EXPECT_EQ(HashInitWords[15], 0x6A267E96u);
}

// FIPS 197: multiplicative inverse in GF(2^8) modulo x^8+x^4+x^3+x+1, then the affine map.
TEST(Tables, AesSBoxMatchesItsDefinition) {
    // Multiplies by shift and add, reducing whenever a reaches bit 8: for mul(0x80, 2), a becomes
    // 0x100, then 0x1B after the XOR, and 0x1B is returned.
    auto mul = [](unsigned a, unsigned b) {
        unsigned r = 0;
        while (b) {
            if (b & 1)
                r ^= a;
            a <<= 1;
            if (a & 0x100)
                a ^= 0x11B;
            b >>= 1;
        }
        return r;
    };
    auto rotl = [](unsigned v, int n) { return ((v << n) | (v >> (8 - n))) & 0xFF; };
    for (unsigned x = 0; x < 256; ++x) {
        unsigned inv = 0;
        // Zero has no inverse, so x = 0 skips the search and keeps inv at 0, which gives 0x63. For
        // x = 1 the inverse is 1 and the result 0x1F ^ 0x63 = 0x7C.
        for (unsigned y = 1; x && y < 256; ++y) {
            if (mul(x, y) == 1) {
                inv = y;
                break;
            }
        }
        const unsigned s = inv ^ rotl(inv, 1) ^ rotl(inv, 2) ^ rotl(inv, 3) ^ rotl(inv, 4) ^ 0x63;
        ASSERT_EQ(HashTable5[x], s) << x;
    }
}

TEST(Tables, GeneratorScriptReproducesTheCommittedFile) {
    // The test needs this variable to locate the script and the committed file, and fails when it
    // is unset.
    const char* source = std::getenv("QUENZEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string dir(source);
    // Writes to the temporary directory so that the committed file stays as it is for the
    // comparison.
    const std::string out = ::testing::TempDir() + "/tables-regenerated.cpp";
    const std::string command = "python3 '" + dir + "/scripts/gen-tables.py' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(slurp(out), slurp(dir + "/src/crypto/tables.cpp"));
    std::remove(out.c_str());
}

}  // namespace
}  // namespace quenzel::crypto
