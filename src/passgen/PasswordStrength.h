#pragma once

#include <string>
#include <string_view>

namespace quenzel::passgen {

// How hard a password is to guess, by zxcvbn's estimate of the bits an
// attacker who knows common words, names, keyboard walks, dates and repeats
// must search. The levels: Poor below 40 bits, Weak below 65, Good below 100,
// Excellent from 100 on.
enum class StrengthLevel { Poor, Weak, Good, Excellent };

struct Strength {
    double bits = 0;
    StrengthLevel level = StrengthLevel::Poor;

    // Whole bits, rounded down so that the number shown agrees with the level.
    int WholeBits() const { return static_cast<int>(bits); }
};

StrengthLevel LevelOf(double bits);
// "Poor", "Weak", "Good" or "Excellent".
const char* LevelName(StrengthLevel level);

// The strength of a password given as its bytes (Windows-1251 for typed text,
// a key file's bytes as they stand). Worked out on a copy in secret pages that
// is zeroed before this returns. Cyrillic letters are judged as the Latin keys
// they share on the Russian keyboard, so that Russian words typed there and
// walks along its rows count as what they are.
Strength EstimateStrength(std::string_view password);

// "95 bits, Good".
std::string DescribeStrength(const Strength& strength);

}  // namespace quenzel::passgen
