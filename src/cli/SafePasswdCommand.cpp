#include <iostream>

#include "cli/SafeSession.h"
#include "cli/SafeSubcommands.h"

#include <optional>

namespace quenzel::cli {

namespace {

struct PasswdOptions {
    SafeOptions safe;
    std::string newKeyFile;
};

// "New password": opened under the current password, saved under the new one.
int RunPasswd(const PasswdOptions& options) {
    SafeSession session;
    std::optional<key::Key> newKey;
    const auto ask = [&] { newKey = ObtainNewKey(options.newKeyFile); };
    if (auto refused = session.Open(options.safe, false, ask)) {
        return *refused;
    }
    session.SetKey(std::move(*newKey));
    session.Save(options.safe);
    std::cout << "Safe was saved under the new password.\n";
    return 0;
}

}  // namespace

void AddSafePasswdCommand(CLI::App& safe, Action& action) {
    static PasswdOptions options;
    auto* passwd = safe.add_subcommand(
        "passwd",
        "Re-encipher the safe under a new password (from --new-key-file, or asked "
        "on the terminal twice)");
    AddSafeOptions(*passwd, options.safe);
    passwd
        ->add_option("--new-key-file", options.newKeyFile,
                     "Take the new password from this file (its whole content)")
        ->check(RefuseEmptyFileName);
    passwd->callback([&action] { action = [] { return RunPasswd(options); }; });
}

}  // namespace quenzel::cli
