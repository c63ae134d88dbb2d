#pragma once

#include <CLI/CLI.hpp>

#include "cli/Command.h"

namespace quenzel::cli {

// The sub-commands, each registered on app and kept in commands.
// encipher, decipher and check.
void AddTransformCommands(CLI::App& app, CommandList& commands);
// Enciphered files deciphered to standard output, left unchanged.
void AddCatCommand(CLI::App& app, CommandList& commands);
void AddWipeCommand(CLI::App& app, CommandList& commands);
void AddGenpassCommand(CLI::App& app, CommandList& commands);
// How strong a password is.
void AddEstimateCommand(CLI::App& app, CommandList& commands);
// safe list | show | add | edit | remove | pack | passwd | import | export | search
void AddSafeCommand(CLI::App& app, CommandList& commands);
// Restores interrupted transforms from the journal.
void AddRecoverCommand(CLI::App& app, CommandList& commands);

}  // namespace quenzel::cli
