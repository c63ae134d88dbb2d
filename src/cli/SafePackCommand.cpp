/*
 * Packs the safe's records and saves the result under the session's lock.
 */
#include <iostream>

#include "cli/SafeCommand.h"
#include "cli/SafeSubcommands.h"
#include "core/Translate.h"

namespace quenzel::cli {

namespace {

class PackCommand final : public SafeCommand {
  public:
    explicit PackCommand(CLI::App& safe)
        : SafeCommand(safe, "pack", core::Tr("Drop the free slots of deleted records and save")) {}

  private:
    Outcome RunInSafe(SafeSession& session) override {
        // Pack has to come before Save, or the file would keep the free slots; success is reported
        // only once Save has returned.
        session.Safe().Pack();
        session.Save();
        std::cout << core::Tr("Safe was packed and saved.") << "\n";
        return Outcome::Done();
    }
};

}  // namespace

void AddSafePackCommand(CLI::App& safe, CommandList& commands) {
    commands.Add<PackCommand>(safe);
}

}  // namespace quenzel::cli
