#pragma once

#include <optional>
#include <string>

namespace quenzel::app {

// The three positional arguments: an action word, the path it works on, and a
// key file. Anything beyond the third is ignored; a missing one is empty.
struct CommandLine {
    std::string action;
    std::string path;
    std::string keyFile;

    // argv after QApplication has taken out its own options.
    static CommandLine FromArguments(int argc, char** argv);
};

// What --help (-h) or --version asks to print instead of opening the window;
// nullopt for every other line. Only the action's place is looked at, since no
// action word starts with "-" while a path or a key file may.
std::optional<std::string> InformationRequest(int argc, char** argv);

}  // namespace quenzel::app
