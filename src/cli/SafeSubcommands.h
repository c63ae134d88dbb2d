#pragma once

#include <CLI/CLI.hpp>

#include "cli/Command.h"

namespace quenzel::cli {

// The sub-commands of `safe`, each registered on safe and kept in commands.
// list and show.
void AddSafeReadCommands(CLI::App& safe, CommandList& commands);
// Those that change the container, each saved atomically.
void AddSafeAddCommand(CLI::App& safe, CommandList& commands);
void AddSafeEditCommand(CLI::App& safe, CommandList& commands);
void AddSafeRemoveCommand(CLI::App& safe, CommandList& commands);
void AddSafePackCommand(CLI::App& safe, CommandList& commands);
void AddSafePasswdCommand(CLI::App& safe, CommandList& commands);
// import, export and search: records in and out as CSV.
void AddSafeTransferCommands(CLI::App& safe, CommandList& commands);
// health: weak, shared and old passwords.
void AddSafeHealthCommand(CLI::App& safe, CommandList& commands);
// clip: a field on the desktop's clipboard for a while.
void AddSafeClipCommand(CLI::App& safe, CommandList& commands);

}  // namespace quenzel::cli
