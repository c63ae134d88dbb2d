#pragma once

namespace quenzel::encipher {

enum class Direction { Encipher, Decipher };

// "enciphering" or "deciphering", as the log lines say it.
inline const char* DirectionWord(Direction direction) {
    return direction == Direction::Encipher ? "enciphering" : "deciphering";
}

}  // namespace quenzel::encipher
