#pragma once

#include <CLI/CLI.hpp>
#include <functional>

#include "cli/TransformRunner.h"

namespace quenzel::cli {

// What the chosen sub-command runs once parsing is done; gives the exit code.
using Action = std::function<int()>;

// A sub-command that enciphers or deciphers its paths.
CLI::App* AddDirectionCommand(CLI::App& app, const std::string& name,
                              const std::string& description, encipher::Direction direction,
                              TransformOptions& options, Action& action);

CLI::App* AddEncipherCommand(CLI::App& app, TransformOptions& options, Action& action);
CLI::App* AddDecipherCommand(CLI::App& app, TransformOptions& options, Action& action);
CLI::App* AddCheckCommand(CLI::App& app, TransformOptions& options, Action& action);
CLI::App* AddWipeCommand(CLI::App& app, Action& action);
CLI::App* AddGenpassCommand(CLI::App& app, Action& action);
// Restores interrupted transforms from the journal.
CLI::App* AddRecoverCommand(CLI::App& app, Action& action);
// safe list | show | add | edit | remove | pack | passwd | import | export | search
CLI::App* AddSafeCommand(CLI::App& app, Action& action);

}  // namespace quenzel::cli
