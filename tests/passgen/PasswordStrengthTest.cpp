#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "passgen/PasswordStrength.h"

namespace quenzel::passgen {
namespace {

struct Case {
    const char* utf8;  // as typed; estimated as its Windows-1251 bytes
    StrengthLevel level;
};

TEST(PasswordStrengthTest, LevelsOfTypicalPasswords) {
    const std::vector<Case> cases = {
        {"", StrengthLevel::Poor},
        {"password", StrengthLevel::Poor},          // the commonest word of all
        {"sunshine", StrengthLevel::Poor},          // a dictionary word
        {"1987-06-14", StrengthLevel::Poor},        // a date
        {"qwertyuiopasdfgh", StrengthLevel::Poor},  // a keyboard walk
        {"!QAZ2wsx#EDC", StrengthLevel::Poor},      // a walk down the columns, shifted
        {"Tr0ub4dor&3", StrengthLevel::Weak},       // a word in leetspeak
        {"ljkasdf8923hkjh", StrengthLevel::Weak},
        {"correct horse battery staple", StrengthLevel::Good},
        {"q7XvLm2RtZp9KwBd", StrengthLevel::Good},       // 16 drawn from the default set
        {"Kp9#vXz!2mQw&7Lr", StrengthLevel::Excellent},  // 16 drawn with symbols too
        // Cyrillic, judged by the Russian keyboard's keys: "password", a walk
        // along its top row, a long line of a poem.
        {"пароль", StrengthLevel::Poor},
        {"йцукенгшщз", StrengthLevel::Poor},
        {"Москва2024", StrengthLevel::Weak},
        {"Мороз и солнце день чудесный", StrengthLevel::Excellent},
    };
    for (const auto& c : cases) {
        const auto bytes = core::Utf8ToCp1251(c.utf8);
        ASSERT_TRUE(bytes) << c.utf8;
        const Strength strength = EstimateStrength(*bytes);
        EXPECT_EQ(LevelName(strength.level), std::string(LevelName(c.level)))
            << c.utf8 << ": " << strength.bits << " bits";
        EXPECT_EQ(strength.level, LevelOf(strength.bits));
    }
}

TEST(PasswordStrengthTest, LevelBoundaries) {
    const std::vector<std::pair<double, StrengthLevel>> cases = {
        {0, StrengthLevel::Poor},        {39.99, StrengthLevel::Poor},
        {40, StrengthLevel::Weak},       {64.99, StrengthLevel::Weak},
        {65, StrengthLevel::Good},       {99.99, StrengthLevel::Good},
        {100, StrengthLevel::Excellent}, {400, StrengthLevel::Excellent},
    };
    for (const auto& [bits, level] : cases) {
        EXPECT_EQ(LevelOf(bits), level) << bits;
    }
}

// A key file's bytes count whole: a NUL does not end the password early.
TEST(PasswordStrengthTest, EveryByteCounts) {
    const std::string withNul(
        "\x00"
        "Kp9#vXz!2mQw&7Lr",
        17);
    EXPECT_GE(EstimateStrength(withNul).bits, EstimateStrength("Kp9#vXz!2mQw&7Lr").bits);
}

}  // namespace
}  // namespace quenzel::passgen
