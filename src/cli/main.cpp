#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/HelpFormatter.h"
#include "cli/Interrupt.h"
#include "cli/InterruptedFiles.h"
#include "cli/PasswordInput.h"
#include "core/Errors.h"
#include "core/EscapeControls.h"
#include "platform/Hardening.h"

using namespace quenzel::cli;

int main(int argc, char** argv) {
    quenzel::platform::HardenProcess();  // before any password is read
    CLI::App app{
        "Quenzel's command line: encipher, decipher and check files under a password, "
        "wipe files and folders, draw random passwords and key files, and read the "
        "password safe.\n"
        "The password comes from --key-file, --password-stdin, or a prompt on the "
        "terminal.\nExit codes: 0 done, 1 error, 2 usage, 3 wrong password or not "
        "enciphered, 4 partly done, 130 interrupted.",
        "quenzel-cli"};
    app.set_version_flag("--version", std::string("quenzel-cli ") + QUENZEL_VERSION);
    // The manual page is built from this, so it covers every sub-command.
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_all_flag("--help-all", "Print the help of every sub-command and exit");
    app.require_subcommand(1);
    app.footer(
        "Moving passwords in and out of the safe: `safe import FILE.csv` reads the CSV export "
        "of KeePassXC, Bitwarden, Firefox or a Chromium-based browser (Chrome, Edge, Brave), "
        "told by its header row; `safe export [--output FILE]` writes every record in "
        "KeePassXC's columns, passwords in the clear.\n"
        "Examples:\n"
        "  quenzel-cli safe import --key-file key.txt ~/Downloads/bitwarden_export.csv\n"
        "  quenzel-cli safe export --key-file key.txt --output passwords.csv");
    app.failure_message(CLI::FailureMessage::help);

    TransformOptions options;
    Action action;
    AddEncipherCommand(app, options, action);
    AddDecipherCommand(app, options, action);
    AddCheckCommand(app, options, action);
    AddWipeCommand(app, action);
    AddGenpassCommand(app, action);
    AddSafeCommand(app, action);
    auto* recover = AddRecoverCommand(app, action);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }

    InstallInterruptHandlers();
    try {
        // The transforms restore what their password can and name the rest.
        const bool restoresItself = options.paths.size() > 0 || recover->parsed();
        if (!restoresItself) {
            ReportInterrupted(std::cerr);
        }
        return action();
    } catch (const quenzel::core::EInterrupted&) {
        std::cerr << "quenzel-cli: interrupted\n";
        return kExitInterrupted;
    } catch (const std::exception& e) {
        std::cerr << "quenzel-cli: " << quenzel::core::EscapeControls(e.what()) << "\n";
        return kExitError;
    }
}
