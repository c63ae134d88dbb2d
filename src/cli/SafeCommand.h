#pragma once

#include <string>

#include "cli/KeyedCommand.h"
#include "cli/SafeSession.h"

namespace quenzel::cli {

// A sub-command of `safe`: --safe, then the password options; it runs with the
// safe open and locked under the key of that password.
class SafeCommand : public KeyedCommand {
  protected:
    // With createMissing a missing container is an empty safe, created by the first save.
    SafeCommand(CLI::App& safe, const std::string& name, const std::string& description,
                bool createMissing = false);

    // What the command needs from the user (a record's password, a new password),
    // asked after the safe's password and before the lock is taken, so that no
    // other program waits on a prompt.
    virtual void BeforeLock() {}
    // A command that changes nothing runs without the lock on read-only media.
    virtual bool ReadsOnly() const { return false; }
    virtual Outcome RunInSafe(SafeSession& session) = 0;

  private:
    Outcome RunWithKey(const key::Key& key) final;

    std::string safePath_;  // empty: safe.pak in the app folder
    double waitSeconds_;    // for another program's hold on the safe
    const bool createMissing_;
};

}  // namespace quenzel::cli
