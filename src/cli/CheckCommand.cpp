/*
 * Registers the check sub-command, which shares the options of the transforms and runs
 * RunTransform with true as its last argument.
 */
#include "cli/Commands.h"

namespace quenzel::cli {

CLI::App* AddCheckCommand(CLI::App& app, TransformOptions& options, Action& action) {
    auto* command = app.add_subcommand(
        "check",
        "Tell whether files can be enciphered (or, with --decipher, deciphered) under "
        "a password; changes nothing");
    AddTransformOptions(*command, options);
    command->add_flag("--decipher", options.checkDecipher,
                      "Check for deciphering instead of enciphering");
    // Parsing only stores the work in action; the direction is chosen when action is called. Both
    // lambdas refer to the caller's options and action, which must therefore live until then.
    command->callback([&] {
        action = [&] {
            return RunTransform(options,
                                options.checkDecipher ? encipher::Direction::Decipher
                                                      : encipher::Direction::Encipher,
                                true);
        };
    });
    return command;
}

}  // namespace quenzel::cli
