/*
 * Deletes the record with the given title and saves the safe, or reports that no such record
 * exists.
 */
#include "cli/SafeCommand.h"
#include "cli/SafeSubcommands.h"
#include "core/TextCodec.h"
#include "core/Translate.h"

namespace quenzel::cli {

namespace {

// As "Delete record": the slot is freed in place, until the safe is packed.
class RemoveCommand final : public SafeCommand {
  public:
    explicit RemoveCommand(CLI::App& safe)
        : SafeCommand(safe, "remove", core::Tr("Delete a record (the first with the title)")) {
        Options().add_option("title", title_, core::Tr("The record's title, exactly"))->required();
    }

  private:
    Outcome RunInSafe(SafeSession& session) override {
        const auto title = core::Utf8ToCp1251(title_);
        // The test of title comes first, as Delete may not be given an empty optional's content.
        // Both failures return before Save, so the file is written only after a deletion.
        if (!title || !session.Safe().Delete(*title)) {
            return NoRecord(title_);
        }
        session.Save();
        return Outcome::Done();
    }

    std::string title_;
};

}  // namespace

void AddSafeRemoveCommand(CLI::App& safe, CommandList& commands) {
    commands.Add<RemoveCommand>(safe);
}

}  // namespace quenzel::cli
