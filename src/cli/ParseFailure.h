#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace quenzel::cli {

// CLI11's refusal of a command line, "ERROR: <kind>: <why>" over the help of
// the command, with the why in the user's language.
std::string ParseFailureMessage(const CLI::App* app, const CLI::Error& error);

}  // namespace quenzel::cli
