#include "cli/SafeSession.h"
#include "cli/SafeSubcommands.h"
#include "core/TextCodec.h"
#include "safe/SafeRecords.h"

namespace quenzel::cli {

namespace {

// As "Delete record": the slot is freed in place, until the safe is packed.
int RunRemove(const SafeOptions& options) {
    SafeSession session;
    if (auto refused = session.Open(options)) {
        return *refused;
    }
    const auto title = core::Utf8ToCp1251(options.title);
    if (!title || !safe::FindRecord(*title)) {
        return Refuse("quenzel-cli: no record has the title \"" + options.title + "\"");
    }
    safe::DeleteRecord(*title);
    session.Save(options);
    return 0;
}

}  // namespace

void AddSafeRemoveCommand(CLI::App& safe, Action& action) {
    static SafeOptions options;
    auto* remove = safe.add_subcommand("remove", "Delete a record (the first with the title)");
    AddSafeOptions(*remove, options);
    remove->add_option("title", options.title, "The record's title, exactly")->required();
    remove->callback([&action] { action = [] { return RunRemove(options); }; });
}

}  // namespace quenzel::cli
