/*
 * Rewrites one record of an open safe from the command line. BeforeLock collects what must be read
 * from input, then RunInSafe loads the record's fields into a FieldTexts, lays the given options
 * over them and hands the result back to the safe. Each refusal returns before Change and Save, so
 * a refused edit writes nothing.
 */
#include "cli/SafeCommand.h"
#include "cli/SafeRecordOptions.h"
#include "cli/SafeSubcommands.h"
#include "core/SecretText.h"
#include "core/Translate.h"
#include "safe/SafeCommands.h"

namespace quenzel::cli {

namespace {

// Changes only the fields given. A new title follows "Add record"'s rules: the
// command line reaches records by title, so an empty or twin one would lose it.
class EditCommand final : public SafeCommand {
  public:
    explicit EditCommand(CLI::App& safe)
        : SafeCommand(safe, "edit",
                      core::Tr("Change the given fields of a record; its password only with "
                               "--entry-password-stdin or --ask-entry-password")) {
        Options().add_option("title", title_, core::Tr("The record's title, exactly"))->required();
        AddRecordOptions(Options(), record_, true);
        askOption_ =
            Options()
                .add_flag("--ask-entry-password", askEntryPassword_,
                          core::Tr("Ask the record's new password on the terminal (twice)"))
                ->excludes("--entry-password-stdin");
    }

  private:
    bool NewPassword() const { return record_.entryPasswordStdin || askEntryPassword_; }

    void BeforeLock() override {
        std::function<void()> readPassword;
        // Without a password option the function stays empty, which ReadRecordInputs takes to mean
        // that no password is to be read.
        if (NewPassword()) {
            readPassword = [this] {
                password_ = core::SecretText(
                    ObtainEntryPassword(record_.entryPasswordStdin, record_.emptyEntryPassword));
            };
        }
        // The option passed fixes the password's turn among the fields given as "-". The two
        // password options exclude each other, so one place is enough.
        ReadRecordInputs(Options(), record_,
                         record_.entryPasswordStdin ? record_.entryPasswordOption : askOption_,
                         readPassword);
    }

    Outcome RunInSafe(SafeSession& session) override {
        const auto title = FieldBytes(safe::SafeField::Title, title_);
        safe::Safe& held = session.Safe();
        if (!title || !held.Find(*title)) {
            return NoRecord(title_);
        }
        FieldTexts fields;
        held.Show(*title, fields);
        if (const auto refused = ApplyRecordOptions(record_, fields)) {
            return Refuse(*refused);
        }
        // The count tells an empty --title from an absent one, so an empty new title is still
        // looked at.
        const auto titleOption = record_.given[static_cast<size_t>(safe::SafeField::Title)];
        if (titleOption && titleOption->count() > 0) {
            const std::string newTitle = safe::TrimTitle(fields.Text(safe::SafeField::Title));
            fields.SetText(safe::SafeField::Title, newTitle);
            // Compared in its stored form. An unchanged title skips the check, whose search for a
            // twin would come upon this very record.
            if (safe::StoredShortText(newTitle) != *title) {
                if (const auto refused = safe::RefuseNewTitle(held, newTitle)) {
                    return Refuse(refused->text);
                }
            }
        }
        // ApplyRecordOptions has no option for the password, so its length is checked here.
        if (NewPassword()) {
            if (const auto refused = RefuseTooLong(safe::SafeField::Password, password_.Text())) {
                return Refuse(*refused);
            }
            fields.SetText(safe::SafeField::Password, password_.Text());
        }
        // The record is still known by its old title, even when fields holds a new one.
        held.Change(*title, fields);
        session.Save();
        return Outcome::Done();
    }

    std::string title_;
    RecordOptions record_;
    bool askEntryPassword_ = false;
    CLI::Option* askOption_ = nullptr;
    core::SecretText password_;  // the record's new one
};

}  // namespace

void AddSafeEditCommand(CLI::App& safe, CommandList& commands) {
    commands.Add<EditCommand>(safe);
}

}  // namespace quenzel::cli
