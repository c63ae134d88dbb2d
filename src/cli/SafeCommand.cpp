#include "cli/SafeCommand.h"

#include "cli/Commands.h"
#include "cli/SafeSubcommands.h"
#include "platform/AppFolders.h"

namespace quenzel::cli {

SafeCommand::SafeCommand(CLI::App& safe, const std::string& name, const std::string& description,
                         bool createMissing)
    : KeyedCommand(safe, name, description), createMissing_(createMissing) {
    Options()
        .add_option("--safe", safePath_, "The container (default: safe.pak in the app folder)")
        ->type_name("FILE");
    AddPasswordOptions();
}

Outcome SafeCommand::RunWithKey(const key::Key& key) {
    SafeSession session(key, safePath_.empty() ? platform::AppFolder() + "safe.pak" : safePath_);
    BeforeLock();
    if (auto refused = session.Open(createMissing_)) {
        return *refused;
    }
    return RunInSafe(session);
}

void AddSafeCommand(CLI::App& app, CommandList& commands) {
    auto* safe = app.add_subcommand("safe", "Read and edit the password safe");
    safe->require_subcommand(1);
    AddSafeReadCommands(*safe, commands);
    AddSafeAddCommand(*safe, commands);
    AddSafeEditCommand(*safe, commands);
    AddSafeRemoveCommand(*safe, commands);
    AddSafePackCommand(*safe, commands);
    AddSafePasswdCommand(*safe, commands);
    AddSafeTransferCommands(*safe, commands);
}

}  // namespace quenzel::cli
