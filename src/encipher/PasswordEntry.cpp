/*
 * Keeps the entered password in one static string until the key is derived from it.
 */
#include "encipher/PasswordEntry.h"

#include "core/SecureZero.h"
#include "encipher/CurrentKey.h"

namespace quenzel::encipher {

std::string& EnteredPassword() {
    static std::string entered;
    return entered;
}

void TakeEnteredPassword() {
    std::string& entered = EnteredPassword();
    if (!entered.empty()) {
        DeriveCurrentKey(entered);
    }
    // Zeroed before clear(), which need not erase the characters.
    core::SecureZero(entered.data(), entered.size());
    entered.clear();
    entered.shrink_to_fit();
}

}  // namespace quenzel::encipher
