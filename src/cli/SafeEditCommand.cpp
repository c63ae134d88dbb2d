#include "cli/SafeRecordOptions.h"
#include "cli/SafeSession.h"
#include "cli/SafeSubcommands.h"
#include "core/ScopeExit.h"
#include "core/SecureZero.h"
#include "safe/SafeCommands.h"
#include "safe/SafeRecords.h"

namespace quenzel::cli {

namespace {

struct EditOptions {
    SafeOptions safe;
    RecordOptions record;
    bool askEntryPassword = false;
};

int NoRecord(const std::string& title) {
    return Refuse("quenzel-cli: no record has the title \"" + title + "\"");
}

// Changes only the fields given. A new title follows "Add record"'s rules: the
// command line reaches records by title, so an empty or twin one would lose it.
int RunEdit(const EditOptions& options) {
    SafeSession session;
    const bool newPassword = options.record.entryPasswordStdin || options.askEntryPassword;
    std::string password;
    const core::ScopeExit forget([&password] { core::SecureZeroString(password); });
    const auto ask = [&] {
        if (newPassword) {
            password = ObtainEntryPassword(options.record.entryPasswordStdin);
        }
    };
    if (auto refused = session.Open(options.safe, false, ask)) {
        return *refused;
    }
    const auto title = FieldBytes(safe::SafeField::Title, options.safe.title);
    safe::SafeRecord* record = title ? safe::FindRecord(*title) : nullptr;
    if (!record) {
        return NoRecord(options.safe.title);
    }
    FieldTexts fields;
    safe::ShowFields(*record, fields);
    if (const auto refused = ApplyRecordOptions(options.record, fields)) {
        return Refuse(*refused);
    }
    const auto titleOption = options.record.given[static_cast<size_t>(safe::SafeField::Title)];
    if (titleOption && titleOption->count() > 0) {
        const std::string newTitle = safe::TrimTitle(fields.Text(safe::SafeField::Title));
        fields.SetText(safe::SafeField::Title, newTitle);
        if (safe::StoredShortText(newTitle) != *title) {
            if (const auto refused = safe::RefuseNewTitle(newTitle)) {
                return Refuse(refused->text);
            }
        }
    }
    if (newPassword) {
        fields.SetText(safe::SafeField::Password, password);
    }
    safe::StoreFields(*record, fields);
    session.Save(options.safe);
    return 0;
}

}  // namespace

void AddSafeEditCommand(CLI::App& safe, Action& action) {
    static EditOptions options;
    auto* edit = safe.add_subcommand("edit",
                                     "Change the given fields of a record; its password only with "
                                     "--entry-password-stdin or --ask-entry-password");
    AddSafeOptions(*edit, options.safe);
    edit->add_option("title", options.safe.title, "The record's title, exactly")->required();
    AddRecordOptions(*edit, options.record, true);
    edit->add_flag("--ask-entry-password", options.askEntryPassword,
                   "Ask the record's new password on the terminal (twice)")
        ->excludes("--entry-password-stdin");
    edit->callback([&action] { action = [] { return RunEdit(options); }; });
}

}  // namespace quenzel::cli
