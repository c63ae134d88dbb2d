/*
 * Gives the sub-commands of the password safe their shared options and their shared way of
 * running. Once the key is known, RunWithKey prepares a session, lets the command ask for its own
 * inputs, opens the safe and passes the session to RunInSafe.
 */
#include "cli/SafeCommand.h"

#include <cmath>
#include <cstdlib>

#include "cli/Commands.h"
#include "cli/SafeSubcommands.h"
#include "core/Translate.h"
#include "platform/AppFolders.h"
#include "safe/SafeLock.h"

namespace quenzel::cli {

SafeCommand::SafeCommand(CLI::App& safe, const std::string& name, const std::string& description,
                         bool createMissing)
    : KeyedCommand(safe, name, description),
      waitSeconds_(std::chrono::duration<double>(safe::kSafeLockWait).count()),
      createMissing_(createMissing) {
    Options()
        .add_option("--safe", safePath_,
                    core::Tr("The container (default: safe.pak in the app folder)"))
        ->type_name("FILE");
    Options()
        .add_option(
            "--wait", waitSeconds_,
            core::Tr("Seconds to wait while another program changes the safe; 0 refuses at once"))
        ->capture_default_str()
        ->check(CLI::Range(0.0, 86400.0))
        ->check([](const std::string& text) {
            // NaN passes a range; as a duration it is undefined.
            char* end = nullptr;
            // An empty string means the value is accepted. Text that does not begin with a number
            // passes here because the range check before this one has already refused it; "nan"
            // gets past that check and is stopped by isfinite.
            const double seconds = std::strtod(text.c_str(), &end);
            return end == text.c_str() || std::isfinite(seconds)
                       ? std::string()
                       : std::string(core::Tr("the wait must be a number of seconds"));
        });
    AddPasswordOptions();
}

Outcome SafeCommand::RunWithKey(const key::Key& key) {
    // Fractions of a millisecond are cut off: 1.5 seconds becomes 1500 ms, while 0.0004 becomes 0
    // and so does not wait.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(waitSeconds_));
    // The file name is appended directly, so AppFolder() has to end with a path separator.
    // Creating the session does not yet take the lock; that is left to Open, after BeforeLock.
    SafeSession session(key, safePath_.empty() ? platform::AppFolder() + "safe.pak" : safePath_,
                        wait);
    BeforeLock();
    if (auto refused = session.Open(createMissing_, ReadsOnly())) {
        return *refused;
    }
    return RunInSafe(session);
}

void AddSafeCommand(CLI::App& app, CommandList& commands) {
    auto* safe = app.add_subcommand("safe", core::Tr("Read and edit the password safe"));
    safe->require_subcommand(1);
    AddSafeReadCommands(*safe, commands);
    AddSafeAddCommand(*safe, commands);
    AddSafeEditCommand(*safe, commands);
    AddSafeRemoveCommand(*safe, commands);
    AddSafePackCommand(*safe, commands);
    AddSafePasswdCommand(*safe, commands);
    AddSafeTransferCommands(*safe, commands);
    AddSafeHealthCommand(*safe, commands);
    AddSafeClipCommand(*safe, commands);
}

}  // namespace quenzel::cli
