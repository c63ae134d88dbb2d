/*
 * Enciphers, deciphers or checks the given paths, with one class behind three sub-commands that
 * differ in the Operation they are registered with. RunWithKey receives the finished key, deals
 * with what interrupted runs left behind, then works through the paths in order and adds each
 * result to one BatchSummary. OutcomeOf reads the verdict from those totals, and the numbers of
 * arguments done and failed are filled in last. A failing argument does not end the loop, but a
 * stop does.
 */
#include <cstdio>
#include <iostream>

#include "core/Errors.h"
#include "core/EscapeControls.h"

#include "cli/CliFeedback.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/Interrupt.h"
#include "cli/InterruptedFiles.h"
#include "cli/KeyedCommand.h"
#include "core/Translate.h"
#include "encipher/FolderBatch.h"
#include "encipher/Transform.h"

namespace quenzel::cli {

namespace {

using encipher::Direction;

// encipher, decipher and check: each path in turn, a folder through the batch.
class TransformCommand final : public KeyedCommand {
  public:
    TransformCommand(CLI::App& app, encipher::Operation operation, const std::string& name,
                     const std::string& description)
        : KeyedCommand(app, name, description), operation_(operation) {
        Options()
            .add_option("paths", paths_, core::Tr("Files and folders to work through"))
            ->type_name("PATH")
            ->required();
        AddPasswordOptions();
        AddJobsOption(Options(), jobs_);
        // Only check leaves its direction open; the other two have theirs fixed by their
        // registration.
        if (operation_.checkOnly) {
            Options().add_flag("--decipher", checkDecipher_,
                               core::Tr("Check for deciphering instead of enciphering"));
        }
    }

    bool HandlesInterruptedFiles() const override { return true; }

  private:
    // Only real enciphering wants the password confirmed, as a typing mistake there would leave
    // files under a password nobody knows. A check changes no file.
    bool ConfirmsPassword() const override { return operation_ == encipher::kEncipher; }

    // check's direction is its --decipher flag's.
    encipher::Operation WorkOperation() const {
        if (operation_.checkOnly && checkDecipher_) {
            return encipher::kCheckDecipher;
        }
        return operation_;
    }

    Outcome RunWithKey(const key::Key& key) override {
        const encipher::Operation operation = WorkOperation();
        ReportOtherJournals(std::cerr);
        // A check changes nothing, so it only names what waits for recovery.
        if (operation.checkOnly) {
            ReportInterrupted(std::cerr);
        } else {
            // Comes before the first path is touched, so the loop below meets the files as
            // recovery left them.
            RecoverForPassword(key, std::cout, std::cerr);
        }

        CliFeedback feedback;
        encipher::BatchSummary total;
        int done = 0;
        int failed = 0;
        for (const auto& path : paths_) {
            // Looked at before each path, so that no new one is begun after an interrupt. A stop
            // inside a folder arrives through the batch's summary instead, and the test of
            // total.stopped below covers both.
            if (Interrupted()) {
                total.stopped = true;
            }
            if (total.stopped) {
                break;
            }
            // One argument that cannot be worked on (refused, held, gone) is told and
            // the others are still done.
            try {
                if (IsFolder(path)) {
                    total += encipher::ProcessFolder(key, path, operation, feedback,
                                                     BatchOptionsFor(jobs_));
                } else {
                    total.Count(encipher::TransformFileDetailed(key, path, operation, feedback));
                }
                // Counts arguments, not files: a folder of 200 files adds 1. Files skipped or
                // locked inside it show up in total instead.
                ++done;
            } catch (const core::EFileError& e) {
                // Only EFileError is tied to a single argument; an exception of another type
                // leaves the loop and the method.
                std::fflush(stdout);  // the log so far comes first
                std::cerr << "quenzel-cli: " << core::EscapeControls(e.what()) << "\n";
                ++failed;
            }
        }
        Outcome outcome = OutcomeOf(total, operation);
        // OutcomeOf sees only the totals, so the two argument counts have to be added here.
        outcome.done = done;
        outcome.failed = failed;
        return outcome;
    }

    static Outcome OutcomeOf(const encipher::BatchSummary& total, encipher::Operation operation) {
        // A check has its own count for files that do not fit the password. With 3 of those and 1
        // locked file, wrongPassword is set and partly is 1.
        if (operation.checkOnly) {
            return {.stopped = total.stopped,
                    .wrongPassword = total.checkedNotEligible > 0,
                    .partly = total.locked + total.failed + total.foldersPassedOver};
        }
        // Nothing deciphered and something skipped: most likely the wrong password.
        const bool wrongPassword = operation.direction == Direction::Decipher &&
                                   total.skipped > 0 &&
                                   total.transformed + total.crcMismatches == 0;
        // wrongPassword and partly can both be set: deciphering with 4 files skipped and none
        // transformed gives true and 4. A CRC mismatch speaks against a wrong password: with 4
        // skipped and 1 mismatch the sum above is 1, so the flag is false and partly is 5.
        return {.stopped = total.stopped,
                .wrongPassword = wrongPassword,
                .partly = total.skipped + total.crcMismatches + total.locked + total.failed +
                          total.foldersPassedOver};
    }

    const encipher::Operation operation_;  // check: enciphering unless --decipher
    std::vector<std::string> paths_;
    int jobs_ = 0;  // files of a folder worked on at once; 0: sixteen per core
    bool checkDecipher_ = false;
};

}  // namespace

void AddTransformCommands(CLI::App& app, CommandList& commands) {
    commands.Add<TransformCommand>(app, encipher::kEncipher, "encipher",
                                   core::Tr("Encipher files in place under a password"));
    commands.Add<TransformCommand>(app, encipher::kDecipher, "decipher",
                                   core::Tr("Decipher files enciphered under a password"));
    // Registered in the enciphering direction; WorkOperation swaps in kCheckDecipher once
    // --decipher has been parsed.
    commands.Add<TransformCommand>(
        app, encipher::kCheckEncipher, "check",
        core::Tr("Tell whether files can be enciphered (or, with --decipher, deciphered) under "
                 "a password; changes nothing"));
}

}  // namespace quenzel::cli
