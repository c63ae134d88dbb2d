/*
 * Restores files whose enciphering or deciphering was cut short, or drops the records of such
 * files. BeforeKey does the part that needs no password: it carries out --forget, reports the
 * journals this command leaves alone, and ends the run when there is nothing to restore. Otherwise
 * RunWithKey restores files under the given password, or only lists them in a dry run. The count
 * in others_ carries the reported journals from BeforeKey into the final outcome.
 */
#include <iostream>

#include "cli/Commands.h"
#include "cli/InterruptedFiles.h"
#include "cli/KeyedCommand.h"
#include "core/EscapeControls.h"
#include "core/Translate.h"
#include "encipher/Recovery.h"
#include "platform/Folder.h"

namespace quenzel::cli {

namespace {

class RecoverCommand final : public KeyedCommand {
  public:
    explicit RecoverCommand(CLI::App& app)
        : KeyedCommand(
              app, "recover",
              core::Tr("Restore the files whose enciphering or deciphering was cut short (the "
                       "program killed, the power lost) to what they were before it, under the "
                       "password it ran with; lists what cannot be restored")) {
        AddPasswordOptions();
        Options()
            .add_option(
                "--forget", forget_,
                core::Tr("Drop the record of the interrupted file recorded as PATH, leaving "
                         "the file as it is (for a file that is gone for good); no password "
                         "is asked"))
            ->type_name("PATH");
        Options().add_flag("--dry-run", dryRun_,
                           core::Tr("List what would be restored and what would be left, changing "
                                    "nothing (the password is asked to judge the files)"));
    }

    bool HandlesInterruptedFiles() const override { return true; }

  private:
    // The password is asked only when there is something for it to restore.
    std::optional<Outcome> BeforeKey() override {
        // An Outcome returned from here ends the command, while nullopt lets it go on to the
        // password and RunWithKey. Forgetting comes first because it needs no key.
        if (!forget_.empty()) {
            return Forget();
        }
        // Journals of another version or of a running Quenzel: told, never touched.
        others_ = ReportOtherJournals(std::cerr);
        if (!encipher::FindInterrupted().empty()) {
            return std::nullopt;
        }
        if (others_ == 0) {
            std::cout << core::Tr("Nothing to recover.") << "\n";
        }
        // Journals that were only reported still count in the outcome, even when there is nothing
        // to restore.
        return Outcome::Partly(others_);
    }

    Outcome RunWithKey(const key::Key& key) override {
        if (dryRun_) {
            const int left =
                RecoverForPassword(key, std::cout, std::cerr, encipher::RecoveryMode::DryRun);
            std::cout << core::Tr("Dry run: no file and no journal was changed.") << "\n";
            // Two files left by the dry run and one journal reported earlier give Partly(3).
            return Outcome::Partly(left + others_);
        }
        return Outcome::Partly(RecoverForPassword(key, std::cout, std::cerr) + others_);
    }

    // Drops the records named on purpose, whatever their password: the user
    // says the file is gone for good. A path no record names is an error.
    Outcome Forget() {
        // The outcome counts paths, not records. With three paths, where one drops two records,
        // one drops a single record and one matches nothing, done is 2 and failed is 1. A path
        // without a record does not stop the ones after it.
        Outcome outcome;
        for (const auto& path : forget_) {
            const auto dropped = encipher::ForgetInterrupted(path);
            for (const auto& file : dropped) {
                const char* forgot =
                    file.direction == encipher::Direction::Encipher
                        ? core::Tr(
                              "Forgot the record of the interrupted enciphering of %1; the "
                              "file is left as it is")
                        : core::Tr(
                              "Forgot the record of the interrupted deciphering of %1; the "
                              "file is left as it is");
                // Paths are escaped because a file name may hold control characters that a
                // terminal would act on.
                std::cout << core::Fill(forgot, {core::EscapeControls(file.path)}) << "\n";
            }
            if (dropped.empty()) {
                std::cerr << "quenzel-cli: "
                          << core::Fill(core::Tr("no interrupted enciphering or deciphering is "
                                                 "recorded for %1"),
                                        {core::EscapeControls(platform::AbsolutePath(path))})
                          << "\n";
                ++outcome.failed;
            } else {
                ++outcome.done;
            }
        }
        return outcome;
    }

    int others_ = 0;
    bool dryRun_ = false;
    std::vector<std::string> forget_;
};

}  // namespace

void AddRecoverCommand(CLI::App& app, CommandList& commands) {
    commands.Add<RecoverCommand>(app);
}

}  // namespace quenzel::cli
