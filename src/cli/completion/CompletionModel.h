#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace quenzel::cli::completion {

// What a shell needs to know of one option: its spellings, whether a value
// follows it, and whether that value names a file.
struct OptionEntry {
    std::vector<std::string> names;  // "--key-file", "-j"
    std::string description;
    bool takesValue = false;
    bool takesFile = false;
};

// One command or sub-command; path is the words that lead to it ("" for the
// program itself, "safe add" for a nested one).
struct CommandEntry {
    std::string path;
    std::string name;
    std::string description;
    std::vector<OptionEntry> options;
    std::vector<std::string> subcommands;
    bool positionalFiles = false;  // its bare arguments are files or folders
};

// Every command reachable from app, parents before their sub-commands.
std::vector<CommandEntry> DescribeCommands(const CLI::App& app);

// The option names that take a value, of one command, space-separated.
std::string NamesTakingValues(const CommandEntry& command, bool filesOnly);
std::string OptionNames(const CommandEntry& command);
std::string Joined(const std::vector<std::string>& words);

}  // namespace quenzel::cli::completion
