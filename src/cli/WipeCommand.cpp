/*
 * Wipes the named files and folders, asking about each one unless --yes is given. Run first
 * settles what can refuse the whole job, namely a missing terminal or a forbidden target, and only
 * then creates the app folder, seeds the random generator and starts on the paths. Wipe handles
 * one path, adds its result to the shared Outcome, and returns false only when a stop should end
 * the loop.
 */
#include <iostream>

#include "cli/CliFeedback.h"
#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/Interrupt.h"
#include "cli/TerminalQuestion.h"
#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/AppFolders.h"
#include "random/GlobalRandom.h"
#include "wipe/WipeCommands.h"
#include "wipe/WipeDirectory.h"
#include "wipe/WipeFile.h"

namespace quenzel::cli {

namespace {

class WipeCommand final : public Command {
  public:
    explicit WipeCommand(CLI::App& app)
        : Command(app, "wipe",
                  core::Tr(
                      "Overwrite files and whole folders, then remove them under throw-away names; "
                      "asks for each path unless --yes")) {
        Options()
            .add_option("paths", paths_, core::Tr("Files and folders to wipe"))
            ->type_name("PATH")
            ->required();
        Options().add_flag("--yes,-y", yes_, core::Tr("Wipe without asking"));
        AddJobsOption(Options(), jobs_);
    }

    Outcome Run() override {
        // Stays empty with --yes, which is also how the loop below knows not to ask.
        auto terminal = yes_ ? std::nullopt : TerminalQuestion::Open();
        if (!yes_ && !terminal) {
            std::cerr << "quenzel-cli: "
                      << core::Tr(
                             "there is no terminal to ask \"Really wipe ...?\" on; give --yes "
                             "to wipe without asking")
                      << "\n";
            return Outcome::Usage();
        }
        // A separate pass over all paths, so that a refusal of the third comes before the first
        // has been wiped. No result is read here; a refusal has to arrive as an exception, which
        // ends Run.
        for (const auto& path : paths_) {
            // Before any question, and before the app folder is made (inside it, maybe).
            wipe::RefuseWipeTarget(path);
        }
        platform::CreateAppFolder(platform::AppFolderPath());  // options.ini: the number of passes
        // Paired with FreeGlobalRandom after the loop; a stop leaves the loop by break, not by
        // return, so that the call is still reached.
        random::SeedGlobalRandom();
        Outcome outcome;
        CliFeedback feedback;
        for (const auto& path : paths_) {
            // A no passes over this path alone and counts as neither done nor failed.
            if (terminal && !terminal->Ask(wipe::WipeQuestion(path))) {
                continue;
            }
            // Looked at after the question, so an interrupt that came in the meantime is noticed
            // before the path is touched.
            if (Interrupted()) {
                outcome.stopped = true;
                break;
            }
            if (!Wipe(path, feedback, outcome)) {
                break;
            }
        }
        random::FreeGlobalRandom();
        return outcome;
    }

  private:
    // Counts path in outcome; false when a stop ended it.
    bool Wipe(const std::string& path, CliFeedback& feedback, Outcome& outcome) const {
        if (IsFolder(path)) {
            const auto summary = wipe::WipeDirectory(path, feedback, BatchOptionsFor(jobs_));
            if (summary.unreadable) {
                ++outcome.failed;  // the log said why
                return true;
            }
            // The folder counts as one argument done even if parts of it remain; those go into
            // partly. With 2 locked, 1 failed and 1 folder not removed, partly grows by 4.
            ++outcome.done;
            outcome.partly += summary.locked + summary.failed + summary.foldersNotRemoved;
            // Plain assignment loses nothing: the loop ends at the first stop, so the flag is
            // still false whenever this line is reached.
            outcome.stopped = summary.stopped;
            return !summary.stopped;
        }
        try {
            wipe::WipeFile(path, {.feedback = &feedback});
            ++outcome.done;
        } catch (const core::EInterrupted&) {
            // A file stopped midway is logged but counted as neither done nor failed; the stopped
            // flag alone reports it.
            feedback.LogLine(wipe::StoppedWipingLine(path));
            outcome.stopped = true;
            return false;
        } catch (const core::EFileError& e) {
            // Refused or failed (held open, missing, not a regular file): it stays as it was.
            std::cerr << "quenzel-cli: " << e.what() << "\n";
            ++outcome.failed;
        }
        // Also reached after a failure, so the remaining paths still get their turn.
        return true;
    }

    std::vector<std::string> paths_;
    bool yes_ = false;
    // 0 leaves the number of workers to BatchOptionsFor.
    int jobs_ = 0;
};

}  // namespace

void AddWipeCommand(CLI::App& app, CommandList& commands) {
    commands.Add<WipeCommand>(app);
}

}  // namespace quenzel::cli
