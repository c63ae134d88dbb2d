#pragma once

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

}  // namespace quenzel::app
