#pragma once

#include <CLI/CLI.hpp>

#include "cli/Commands.h"

namespace quenzel::cli {

// The sub-commands of `safe` that change the container, each saved atomically.
void AddSafeAddCommand(CLI::App& safe, Action& action);
void AddSafeEditCommand(CLI::App& safe, Action& action);
void AddSafeRemoveCommand(CLI::App& safe, Action& action);
void AddSafePackCommand(CLI::App& safe, Action& action);
void AddSafePasswdCommand(CLI::App& safe, Action& action);
// import, export and search: records in and out as CSV.
void AddSafeTransferCommands(CLI::App& safe, Action& action);

}  // namespace quenzel::cli
