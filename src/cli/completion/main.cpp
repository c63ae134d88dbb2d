// Writes quenzel-cli's completion scripts for bash, zsh and fish into a folder,
// from the same definitions the program parses with.
#include <fstream>
#include <iostream>

#include "cli/CommandLineApp.h"
#include "cli/completion/CompletionScripts.h"

using namespace quenzel::cli;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quenzel-cli-completions FOLDER\n";
        return 2;
    }
    // No StartTranslations: the process stays in the C locale, where gettext
    // translates nothing, so the scripts are English whatever the builder speaks.
    CLI::App app;
    CommandList commands;
    DefineCommandLine(app, commands, "");
    const auto described = completion::DescribeCommands(app);
    const std::string folder = argv[1];
    const struct {
        const char* name;
        std::string text;
    } scripts[] = {{"quenzel-cli", completion::BashScript(described)},
                   {"_quenzel-cli", completion::ZshScript(described)},
                   {"quenzel-cli.fish", completion::FishScript(described)}};
    for (const auto& script : scripts) {
        std::ofstream out(folder + "/" + script.name, std::ios::binary | std::ios::trunc);
        out << script.text;
        if (!out.flush()) {
            std::cerr << "quenzel-cli-completions: cannot write " << folder << "/" << script.name
                      << "\n";
            return 1;
        }
    }
    return 0;
}
