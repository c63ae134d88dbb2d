#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/Command.h"

namespace quenzel::cli {

// quenzel-cli's whole command line: its texts and every sub-command, registered
// on app and kept in commands. The program parses with it; the shell completions
// are generated from it, so neither can drift from the other.
void DefineCommandLine(CLI::App& app, CommandList& commands, const std::string& version);

}  // namespace quenzel::cli
