#include <iostream>

#include "cli/Commands.h"
#include "cli/InterruptedFiles.h"
#include "cli/KeyedCommand.h"
#include "encipher/Recovery.h"

namespace quenzel::cli {

namespace {

class RecoverCommand final : public KeyedCommand {
  public:
    explicit RecoverCommand(CLI::App& app)
        : KeyedCommand(app, "recover",
                       "Restore the files whose enciphering or deciphering was cut short (the "
                       "program killed, the power lost) to what they were before it, under the "
                       "password it ran with; lists what cannot be restored") {
        AddPasswordOptions();
    }

    bool HandlesInterruptedFiles() const override { return true; }

  private:
    // The password is asked only when there is something for it to restore.
    std::optional<Outcome> BeforeKey() override {
        // Journals of another version or of a running Quenzel: told, never touched.
        others_ = ReportOtherJournals(std::cerr);
        if (!encipher::FindInterrupted().empty()) {
            return std::nullopt;
        }
        if (others_ == 0) {
            std::cout << "Nothing to recover.\n";
        }
        return Outcome::Partly(others_);
    }

    Outcome RunWithKey(const key::Key& key) override {
        return Outcome::Partly(RecoverForPassword(key, std::cout, std::cerr) + others_);
    }

    int others_ = 0;
};

}  // namespace

void AddRecoverCommand(CLI::App& app, CommandList& commands) {
    commands.Add<RecoverCommand>(app);
}

}  // namespace quenzel::cli
