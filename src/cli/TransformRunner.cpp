#include "cli/TransformRunner.h"

#include <CLI/CLI.hpp>

#include "cli/CliFeedback.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "core/SecureZero.h"
#include "encipher/CurrentKey.h"

namespace quenzel::cli {

using encipher::Direction;
using encipher::TransformOutcome;

void AddTransformOptions(CLI::App& command, TransformOptions& options) {
    command.add_option("paths", options.paths, "Files to work on")->required();
    auto* keyFile = command.add_option("--key-file", options.password.keyFile,
                                       "Take the password from this file (its whole content)");
    auto* fromStdin = command.add_flag("--password-stdin", options.password.fromStdin,
                                       "Read the password from the first line of standard input");
    keyFile->excludes(fromStdin);
}

CLI::App* AddDirectionCommand(CLI::App& app, const std::string& name,
                              const std::string& description, Direction direction,
                              TransformOptions& options, Action& action) {
    auto* command = app.add_subcommand(name, description);
    AddTransformOptions(*command, options);
    command->callback([&options, &action, direction] {
        action = [&options, direction] { return RunTransform(options, direction, false); };
    });
    return command;
}

int RunTransform(const TransformOptions& options, Direction direction, bool checkOnly) {
    std::string password =
        ObtainPassword(options.password, direction == Direction::Encipher && !checkOnly);
    encipher::DeriveCurrentKey(password);
    core::SecureZero(password.data(), password.size());

    CliFeedback feedback;
    int transformed = 0;
    int skipped = 0;
    int crcFailures = 0;
    int notEligible = 0;
    for (const auto& path : options.paths) {
        switch (encipher::TransformFileDetailed(path, !checkOnly, direction, checkOnly, feedback)) {
            case TransformOutcome::Transformed:
                ++transformed;
                break;
            case TransformOutcome::CrcMismatch:
                ++crcFailures;
                break;
            case TransformOutcome::Skipped:
                ++skipped;
                break;
            case TransformOutcome::CheckedEligible:
                break;
            case TransformOutcome::CheckedNotEligible:
                ++notEligible;
                break;
        }
    }
    encipher::ResetCurrentKey();

    if (checkOnly) {
        return notEligible > 0 ? kExitWrongPassword : kExitDone;
    }
    if (direction == Direction::Decipher && skipped > 0 && transformed + crcFailures == 0) {
        return kExitWrongPassword;
    }
    return skipped + crcFailures > 0 ? kExitPartly : kExitDone;
}

}  // namespace quenzel::cli
