/*
 * Registers encipher; only the name, help text and direction given to AddDirectionCommand set it
 * apart from decipher.
 */
#include "cli/Commands.h"

namespace quenzel::cli {

CLI::App* AddEncipherCommand(CLI::App& app, TransformOptions& options, Action& action) {
    return AddDirectionCommand(app, "encipher", "Encipher files in place under a password",
                               encipher::Direction::Encipher, options, action);
}

}  // namespace quenzel::cli
