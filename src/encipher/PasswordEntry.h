#pragma once

#include <string>

namespace quenzel::encipher {

// The text the password dialog accepted, held only until SetPass hands it on.
std::string& EnteredPassword();

// Derives the current key from the entered password (if any) and then empties
// it, zeroing its bytes. The tail of SetPass, after the dialog has closed.
void TakeEnteredPassword();

}  // namespace quenzel::encipher
