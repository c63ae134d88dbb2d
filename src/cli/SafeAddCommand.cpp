#include <iostream>

#include "cli/SafeRecordOptions.h"
#include "cli/SafeSession.h"
#include "cli/SafeSubcommands.h"
#include "core/ScopeExit.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/SafeCommands.h"

namespace quenzel::cli {

namespace {

struct AddOptions {
    SafeOptions safe;
    RecordOptions record;
};

// The window's "Add record": the title trimmed, an empty or twin title refused.
int RunAdd(const AddOptions& options) {
    SafeSession session;
    std::string password;
    const core::ScopeExit forget([&password] { core::SecureZeroString(password); });
    const auto ask = [&] { password = ObtainEntryPassword(options.record.entryPasswordStdin); };
    if (auto refused = session.Open(options.safe, true, ask)) {
        return *refused;
    }
    const auto title = FieldBytes(safe::SafeField::Title, options.safe.title);
    if (!title) {
        return Refuse(safe::UnencodableNotice(safe::SafeField::Title).text);
    }
    FieldTexts fields;
    fields.SetText(safe::SafeField::Title, safe::TrimTitle(*title));
    if (const auto refused = safe::RefuseNewTitle(fields.Text(safe::SafeField::Title))) {
        return Refuse(refused->text);
    }
    if (const auto refused = ApplyRecordOptions(options.record, fields)) {
        return Refuse(*refused);
    }
    fields.SetText(safe::SafeField::Password, password);
    safe::AppendRecord(fields, safe::NowCreated());
    session.Save(options.safe);
    return 0;
}

}  // namespace

void AddSafeAddCommand(CLI::App& safe, Action& action) {
    static AddOptions options;
    auto* add = safe.add_subcommand(
        "add",
        "Add a record; creates the safe when there is none. The record's password is "
        "asked on the terminal (twice) or read with --entry-password-stdin");
    AddSafeOptions(*add, options.safe);
    add->add_option("title", options.safe.title, "The new record's title")->required();
    AddRecordOptions(*add, options.record, false);
    add->callback([&action] { action = [] { return RunAdd(options); }; });
}

}  // namespace quenzel::cli
