/*
 * Adds one record to the password safe, creating the safe when it is missing. BeforeLock collects
 * the record's inputs, its password included, while the lock is not yet held. RunInSafe then
 * gathers and checks the fields in a FieldTexts, and only at the end adds the record and saves. A
 * refusal on the way therefore returns before the safe is changed.
 */
#include "cli/SafeCommand.h"
#include "cli/SafeRecordOptions.h"
#include "cli/SafeSubcommands.h"
#include "core/SecretText.h"
#include "core/Translate.h"
#include "safe/CreatedTime.h"
#include "safe/SafeCommands.h"

namespace quenzel::cli {

namespace {

// The window's "Add record": the title trimmed, an empty or twin title refused.
class AddCommand final : public SafeCommand {
  public:
    explicit AddCommand(CLI::App& safe)
        : SafeCommand(
              safe, "add",
              core::Tr("Add a record; creates the safe when there is none. The record's password "
                       "is asked on the terminal (twice) or read with --entry-password-stdin"),
              true) {
        Options().add_option("title", title_, core::Tr("The new record's title"))->required();
        AddRecordOptions(Options(), record_, false);
    }

  private:
    void BeforeLock() override {
        ReadRecordInputs(Options(), record_,
                         record_.entryPasswordStdin ? record_.entryPasswordOption : nullptr,
                         [this] {
                             password_ = core::SecretText(ObtainEntryPassword(
                                 record_.entryPasswordStdin, record_.emptyEntryPassword));
                         });
    }

    Outcome RunInSafe(SafeSession& session) override {
        const auto title = FieldBytes(safe::SafeField::Title, title_);
        if (!title) {
            return Refuse(safe::UnencodableNotice(safe::SafeField::Title).text);
        }
        FieldTexts fields;
        // Trimming comes before the checks, so blanks around the title neither count toward its
        // length nor hide a twin: " Mail " is refused when "Mail" exists.
        fields.SetText(safe::SafeField::Title, safe::TrimTitle(*title));
        if (const auto refused =
                RefuseTooLong(safe::SafeField::Title, fields.Text(safe::SafeField::Title))) {
            return Refuse(*refused);
        }
        if (const auto refused =
                safe::RefuseNewTitle(session.Safe(), fields.Text(safe::SafeField::Title))) {
            return Refuse(refused->text);
        }
        if (const auto refused = ApplyRecordOptions(record_, fields)) {
            return Refuse(*refused);
        }
        // The password was converted to Windows-1251 when it was read, so the limit applies to the
        // bytes that go into the record.
        if (const auto refused = RefuseTooLong(safe::SafeField::Password, password_.Text())) {
            return Refuse(*refused);
        }
        fields.SetText(safe::SafeField::Password, password_.Text());
        // Add changes the safe held by the session; the record reaches the container only with the
        // Save that follows.
        session.Safe().Add(fields, safe::NowCreated());
        session.Save();
        return Outcome::Done();
    }

    std::string title_;
    RecordOptions record_;
    core::SecretText password_;  // the record's
};

}  // namespace

void AddSafeAddCommand(CLI::App& safe, CommandList& commands) {
    commands.Add<AddCommand>(safe);
}

}  // namespace quenzel::cli
