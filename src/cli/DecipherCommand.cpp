/*
 * Registers decipher by handing its name, help text and direction to the AddDirectionCommand that
 * encipher also uses.
 */
#include "cli/Commands.h"

namespace quenzel::cli {

CLI::App* AddDecipherCommand(CLI::App& app, TransformOptions& options, Action& action) {
    return AddDirectionCommand(app, "decipher", "Decipher files enciphered under a password",
                               encipher::Direction::Decipher, options, action);
}

}  // namespace quenzel::cli
