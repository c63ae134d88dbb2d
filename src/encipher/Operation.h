#pragma once

#include "encipher/Direction.h"

namespace quenzel::encipher {

// What a transform command does to its files: encipher or decipher them, or only
// check whether it could. Two independent halves, so code that needs only the
// direction (its log words) or only the check (what it opens for writing) reads
// that half. Whether it works on one file or a folder is the function called.
struct Operation {
    Direction direction;
    bool checkOnly;  // nothing written; the verdict is logged

    friend constexpr bool operator==(const Operation&, const Operation&) = default;
};

inline constexpr Operation kEncipher{Direction::Encipher, false};
inline constexpr Operation kDecipher{Direction::Decipher, false};
inline constexpr Operation kCheckEncipher{Direction::Encipher, true};
inline constexpr Operation kCheckDecipher{Direction::Decipher, true};

}  // namespace quenzel::encipher
