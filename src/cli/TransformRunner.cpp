/*
 * Declares the options of the transforming sub-commands and runs a transform or check down to its
 * exit code. AddDirectionCommand ties the options to a sub-command whose callback merely stores an
 * action; the work starts when that action is called, after parsing has filled the options.
 * RunTransform then obtains the key, sees to interrupted files, gathers all paths into one
 * BatchSummary and derives the exit code from it. Options and action are captured by reference, so
 * they must outlive both the parsing and the run.
 */
#include "cli/TransformRunner.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "batch/BatchOptions.h"
#include "cli/CliFeedback.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/InterruptedFiles.h"
#include "encipher/FolderBatch.h"

namespace quenzel::cli {

using encipher::Direction;
using encipher::TransformOutcome;

// Follows CLI11's convention for checks: an empty result accepts the value, and other text is the
// error message.
std::string RefuseEmptyFileName(const std::string& value) {
    // An empty name would fall back to the terminal, or print a secret.
    return value.empty() ? "the file name is empty" : "";
}

void AddPasswordOptions(CLI::App& command, PasswordOptions& options) {
    auto* keyFile = command
                        .add_option("--key-file", options.keyFile,
                                    "Take the password from this file (its whole content)")
                        ->check(RefuseEmptyFileName);
    auto* fromStdin = command.add_flag("--password-stdin", options.fromStdin,
                                       "Read the password from the first line of standard input");
    keyFile->excludes(fromStdin);
}

void AddTransformOptions(CLI::App& command, TransformOptions& options) {
    command.add_option("paths", options.paths, "Files, and folders to work through")->required();
    AddPasswordOptions(command, options.password);
    AddJobsOption(command, options.jobs);
}

void AddJobsOption(CLI::App& command, int& jobs) {
    // The range starts at 1, so a user cannot enter 0. That leaves 0 free to mean that the option
    // was not given, which BatchOptionsFor relies on.
    command
        .add_option("--jobs,-j", jobs,
                    "Work on this many files of a folder at once (default: four per core)")
        ->check(CLI::Range(1, 1024));
}

batch::BatchOptions BatchOptionsFor(int jobs) {
    // A value of 8 gives 8 workers; 0 falls back to DefaultWorkers().
    return {jobs > 0 ? jobs : batch::DefaultWorkers()};
}

CLI::App* AddDirectionCommand(CLI::App& app, const std::string& name,
                              const std::string& description, Direction direction,
                              TransformOptions& options, Action& action) {
    auto* command = app.add_subcommand(name, description);
    AddTransformOptions(*command, options);
    // The outer function runs at parsing and the inner one later. The direction is copied into
    // both, while the options are captured by reference, so the run sees the parsed values.
    command->callback([&options, &action, direction] {
        action = [&options, direction] { return RunTransform(options, direction, false); };
    });
    return command;
}

namespace {

// lstat does not follow links, so a link to a folder is not entered as a folder. A path that
// cannot be examined also gives false and goes down the single-file branch.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RunTransform(const TransformOptions& options, Direction direction, bool checkOnly) {
    // The second argument is true only when files are really going to be enciphered, not for a
    // check or for deciphering.
    const key::Key key =
        ObtainKey(options.password, direction == Direction::Encipher && !checkOnly);
    ReportOtherJournals(std::cerr);
    // A check changes nothing, so it only names what waits for recovery.
    if (checkOnly) {
        ReportInterrupted(std::cerr);
    } else {
        RecoverForPassword(key, std::cout, std::cerr);
    }

    CliFeedback feedback;
    encipher::BatchSummary total;
    for (const auto& path : options.paths) {
        if (Interrupted()) {
            total.stopped = true;
        }
        if (total.stopped) {
            break;
        }
        if (IsFolder(path)) {
            total += encipher::ProcessFolder(key, path, direction, checkOnly, feedback,
                                             BatchOptionsFor(options.jobs));
        } else {
            total.Count(encipher::TransformFileDetailed(
                key, path, encipher::SingleFileMode(checkOnly), direction, feedback));
        }
    }

    // Tested before the other verdicts, because after a stop the totals cover only part of the
    // paths and would say little about the password.
    if (total.stopped) {
        std::cerr << "quenzel-cli: interrupted\n";
        return kExitInterrupted;
    }

    // Files that do not fit outrank locked ones: 1 not eligible and 2 locked give
    // kExitWrongPassword, not kExitPartly.
    if (checkOnly) {
        return total.checkedNotEligible > 0 ? kExitWrongPassword
               : total.locked > 0           ? kExitPartly
                                            : kExitDone;
    }
    // Takes the password to be wrong only if no file responded to it: 3 skipped and 0 transformed
    // end here, while 3 skipped and 1 transformed fall through to kExitPartly. When enciphering,
    // skipped files always lead to the partial code.
    if (direction == Direction::Decipher && total.skipped > 0 &&
        total.transformed + total.crcMismatches == 0) {
        return kExitWrongPassword;
    }
    return total.skipped + total.crcMismatches + total.locked > 0 ? kExitPartly : kExitDone;
}

}  // namespace quenzel::cli
