/*
 * Prepares the process, parses the arguments into a chosen command and runs it, returning its
 * outcome as the exit code. Translations start before the command line is defined, so that its
 * texts can be looked up in the user's language.
 */
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/CommandLineApp.h"
#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/InterruptedFiles.h"
#include "core/Translate.h"
#include "platform/Hardening.h"
#include "platform/StandardStreams.h"

using namespace quenzel::cli;

int main(int argc, char** argv) {
    quenzel::platform::OpenMissingStandardStreams();
    quenzel::platform::HardenProcess();  // before any password is read
    quenzel::core::StartTranslations(QUENZEL_LOCALEDIR);
    CLI::App app;
    CommandList commands;
    DefineCommandLine(app, commands, QUENZEL_VERSION);

    try {
        // Help and version requests also derive from ParseError, so their handlers must come first
        // or they would end as usage errors.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints; its own code is dropped.
        app.exit(e);
        return kExitUsage;
    }
    Command* command = commands.Chosen();
    if (!command) {
        return kExitUsage;  // a sub-command is required, so the parser refused already
    }

    InstallInterruptHandlers();
    return ExitCodeOf([command] {
        if (!command->HandlesInterruptedFiles()) {
            ReportInterrupted(std::cerr);
        }
        return command->Run();
    });
}
