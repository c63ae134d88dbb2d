#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/CliFeedback.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/TerminalQuestion.h"
#include "cli/TransformRunner.h"
#include "core/Errors.h"
#include "core/ProcessPaths.h"
#include "platform/AppFolders.h"
#include "random/GlobalRandom.h"
#include "wipe/WipeCommands.h"
#include "wipe/WipeDirectory.h"
#include "wipe/WipeFile.h"

namespace quenzel::cli {

namespace {

struct WipeOptions {
    std::vector<std::string> paths;
    bool yes = false;
    int jobs = 0;
};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RunWipe(const WipeOptions& options) {
    auto terminal = options.yes ? std::nullopt : TerminalQuestion::Open();
    if (!options.yes) {
        if (!terminal) {
            std::cerr << "quenzel-cli: there is no terminal to ask \"Really wipe ...?\" on; "
                         "give --yes to wipe without asking\n";
            return kExitUsage;
        }
    }
    core::ExeDir() = platform::AppFolder();  // options.ini: the number of passes
    core::TempDir() = platform::TempFolder();
    random::SeedGlobalRandom();

    CliFeedback feedback;
    bool someDone = false;    // an argument wiped, in full or in part
    bool someFailed = false;  // an argument left as it was
    bool partly = false;
    bool stopped = false;
    for (const auto& path : options.paths) {
        wipe::RefuseWipeTarget(path);  // before any question: never offered
    }
    for (const auto& path : options.paths) {
        if (terminal && !terminal->Ask(wipe::WipeQuestion(path))) {
            continue;
        }
        if (Interrupted()) {
            stopped = true;
            break;
        }
        if (IsFolder(path)) {
            const auto summary = wipe::WipeDirectory(path, feedback, BatchOptionsFor(options.jobs));
            if (summary.unreadable) {
                someFailed = true;  // the log said why
                continue;
            }
            someDone = true;
            partly = partly || summary.locked > 0 || summary.foldersNotRemoved > 0;
            if (summary.stopped) {
                stopped = true;
                break;
            }
            continue;
        }
        try {
            wipe::WipeFile(path, {nullptr, nullptr, &feedback});
            someDone = true;
        } catch (const core::EInterrupted&) {
            feedback.LogLine(wipe::StoppedWipingLine(path));
            stopped = true;
            break;
        } catch (const core::EFileError& e) {
            // Refused or failed (held open, missing, not a regular file): it stays as it was.
            std::cerr << "quenzel-cli: " << e.what() << "\n";
            someFailed = true;
        }
    }
    random::FreeGlobalRandom();
    if (stopped) {
        std::cerr << "quenzel-cli: interrupted\n";
        return kExitInterrupted;
    }
    if (someFailed) {
        return someDone ? kExitPartly : kExitError;
    }
    return partly ? kExitPartly : kExitDone;
}

}  // namespace

CLI::App* AddWipeCommand(CLI::App& app, Action& action) {
    auto* command = app.add_subcommand(
        "wipe",
        "Overwrite files and whole folders, then remove them under throw-away names; "
        "asks for each path unless --yes");
    // Owned by the callback, which lives as long as the parser that fills it.
    auto options = std::make_shared<WipeOptions>();
    command->add_option("paths", options->paths, "Files and folders to wipe")->required();
    command->add_flag("--yes,-y", options->yes, "Wipe without asking");
    AddJobsOption(*command, options->jobs);
    command->callback([&action, options] { action = [options] { return RunWipe(*options); }; });
    return command;
}

}  // namespace quenzel::cli
