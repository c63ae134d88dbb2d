/*
 * Changes a safe's password by saving it again under another key. The session has already loaded
 * the records with the current key when RunInSafe starts.
 */
#include <iostream>
#include <optional>

#include "cli/CommonOptions.h"
#include "cli/SafeCommand.h"
#include "cli/SafeSubcommands.h"
#include "core/Translate.h"

namespace quenzel::cli {

namespace {

// "New password": opened under the current password, saved under the new one.
class PasswdCommand final : public SafeCommand {
  public:
    explicit PasswdCommand(CLI::App& safe)
        : SafeCommand(
              safe, "passwd",
              core::Tr("Re-encipher the safe under a new password (from --new-key-file, or asked "
                       "on the terminal twice)")) {
        Options()
            .add_option("--new-key-file", newKeyFile_,
                        core::Tr("Take the new password from this file (its whole content)"))
            ->type_name("FILE")
            ->check(RefuseEmptyFileName);
    }

  private:
    // Obtained here rather than in RunInSafe, where a wait at the terminal would be spent with the
    // safe open.
    void BeforeLock() override { newKey_ = ObtainNewKey(newKeyFile_); }

    Outcome RunInSafe(SafeSession& session) override {
        // Relies on BeforeLock having filled newKey_; dereferencing an empty optional is
        // undefined.
        session.Save(*newKey_);
        std::cout << core::Tr("Safe was saved under the new password.") << "\n";
        return Outcome::Done();
    }

    std::string newKeyFile_;
    std::optional<key::Key> newKey_;  // zeroes itself with the command
};

}  // namespace

void AddSafePasswdCommand(CLI::App& safe, CommandList& commands) {
    commands.Add<PasswdCommand>(safe);
}

}  // namespace quenzel::cli
