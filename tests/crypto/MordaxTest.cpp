/*
 * Checks the Mordax block cipher through its schedule alone: SetKey turns 48 key bytes into modes,
 * selectors and rotation counts, and EncryptBlock and DecryptBlock then work in place on 16 bytes.
 * One test draws random keys and demands a lossless round trip, the other feeds two extreme keys
 * and checks the bounds of the derived values.
 */
#include "crypto/Mordax.h"

#include <gtest/gtest.h>

#include <random>

namespace quenzel::crypto {
namespace {

TEST(Mordax, DecryptUndoesEncryptForEveryMode) {
    std::mt19937 rng(12345);
    bool seenA5 = false;
    bool seenB5 = false;
    bool seenC[6] = {};
    // Runs at least 600 trials and then goes on until ModeA and ModeB have each been 5 once. The
    // fixed seed repeats the same keys, so a failing trial can be replayed.
    for (int trial = 0; trial < 600 || !(seenA5 && seenB5); ++trial) {
        ASSERT_LT(trial, 100000) << "no key with ModeA or ModeB 5 found";
        uint8_t key[48];
        for (auto& b : key) {
            b = static_cast<uint8_t>(rng());
        }
        MordaxSchedule schedule{};
        schedule.SetKey(key);
        ASSERT_LT(schedule.ModeA, 6u);
        ASSERT_LT(schedule.ModeB, 6u);
        ASSERT_LT(schedule.ModeC, 6u);
        seenA5 |= schedule.ModeA == 5;
        seenB5 |= schedule.ModeB == 5;
        seenC[schedule.ModeC] = true;

        uint8_t block[16];
        for (auto& b : block) {
            b = static_cast<uint8_t>(rng());
        }
        uint8_t copy[16];
        std::copy(block, block + 16, copy);
        schedule.EncryptBlock(block);
        EXPECT_FALSE(std::equal(block, block + 16, copy));
        schedule.DecryptBlock(block);
        ASSERT_TRUE(std::equal(block, block + 16, copy)) << "trial " << trial;
    }
    for (bool seen : seenC) {
        EXPECT_TRUE(seen);
    }
}

TEST(Mordax, KeySelectorsStayInRange) {
    uint8_t key[48];
    // Sets each key byte to its lowest, then its highest value.
    for (int fill : {0x00, 0xFF}) {
        std::fill(key, key + 48, static_cast<uint8_t>(fill));
        MordaxSchedule s{};
        s.SetKey(key);
        for (int r = 0; r < 6; ++r) {
            EXPECT_LT(s.StartA[r], 5u);
            EXPECT_LT(s.StartB[r], 5u);
            EXPECT_LT(s.StartC[r], 5u);
            EXPECT_LT(s.StartD[r], 5u);
            for (int c = 0; c < 6; ++c) {
                EXPECT_LT(s.BoxRow[r][c], 7u);
                EXPECT_LT(s.BoxCol[r][c], 7u);
            }
        }
        for (uint32_t rot : s.RotCounts) {
            EXPECT_TRUE(rot >= 1 && rot <= 31);
        }
    }
}

}  // namespace
}  // namespace quenzel::crypto
