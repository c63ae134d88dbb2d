#pragma once

#include <string>

namespace quenzel::wipe {

// "~" and eight upper-case hexadecimal digits of the next double word of the
// process-wide random source: a fresh name for every wiped file and folder.
std::string WipeName();

}  // namespace quenzel::wipe
