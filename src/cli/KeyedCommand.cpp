/*
 * Runs a command under a password in a fixed order: BeforeKey, the key, RunWithKey, AfterKey.
 * AddPasswordOptions must have been called before Run.
 */
#include "cli/KeyedCommand.h"

#include <stdexcept>

#include "cli/CommonOptions.h"
#include "core/Translate.h"

namespace quenzel::cli {

void KeyedCommand::AddPasswordOptions() {
    auto* keyFile =
        Options()
            .add_option("--key-file", password_.keyFile,
                        core::Tr("Take the password from this file (its whole content)"))
            ->type_name("FILE")
            ->check(RefuseEmptyFileName);
    auto* fromStdin =
        Options().add_flag("--password-stdin", password_.fromStdin,
                           core::Tr("Read the password from the first line of standard input"));
    keyFile->excludes(fromStdin);
    passwordOptionsAdded_ = true;
}

Outcome KeyedCommand::Run() {
    if (!passwordOptionsAdded_) {
        // Without them the password could only ever be typed.
        throw std::logic_error("the command has no password options");
    }
    // An early outcome is final: no password is asked, and AfterKey is skipped too.
    if (auto early = BeforeKey()) {
        return *early;
    }
    // Declared outside the block so that it outlives the key, which is destroyed at the closing
    // brace, before AfterKey starts.
    Outcome outcome;
    {
        const key::Key key = ObtainKey(password_, ConfirmsPassword());
        outcome = RunWithKey(key);
    }
    return AfterKey(outcome);
}

}  // namespace quenzel::cli
