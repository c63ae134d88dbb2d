#pragma once

#include <optional>

#include "cli/Command.h"
#include "cli/PasswordInput.h"
#include "key/Key.h"

namespace quenzel::cli {

// A sub-command that works under a password. Run obtains the password (from
// --key-file, --password-stdin or the terminal), derives its key once and hands
// it to RunWithKey; the password's bytes are zeroed as soon as the key is made,
// and the key's when RunWithKey ends, whichever way it ends.
class KeyedCommand : public Command {
  public:
    Outcome Run() final;

  protected:
    using Command::Command;

    // Registers --key-file and --password-stdin, which exclude each other; called
    // where the command's help lists them.
    void AddPasswordOptions();

    // What ends the command before any password is asked: nothing to do, a
    // target refused.
    virtual std::optional<Outcome> BeforeKey() { return std::nullopt; }
    // Whether a password typed on the terminal is asked twice.
    virtual bool ConfirmsPassword() const { return false; }
    virtual Outcome RunWithKey(const key::Key& key) = 0;
    // Runs once the key, and all the command held under it, is gone: a command
    // that goes on waiting (safe clip) holds neither meanwhile.
    virtual Outcome AfterKey(const Outcome& outcome) { return outcome; }

  private:
    PasswordOptions password_;
    bool passwordOptionsAdded_ = false;
};

}  // namespace quenzel::cli
