#include <iostream>
#include <memory>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptedFiles.h"
#include "core/SecureZero.h"
#include "encipher/CurrentKey.h"
#include "encipher/Recovery.h"

namespace quenzel::cli {

CLI::App* AddRecoverCommand(CLI::App& app, Action& action) {
    auto* command = app.add_subcommand(
        "recover",
        "Restore the files whose enciphering or deciphering was cut short (the program "
        "killed, the power lost) to what they were before it, under the password it ran "
        "with; lists what cannot be restored");
    auto password = std::make_shared<PasswordOptions>();
    auto* keyFile = command->add_option("--key-file", password->keyFile,
                                        "Take the password from this file (its whole content)");
    auto* fromStdin = command->add_flag("--password-stdin", password->fromStdin,
                                        "Read the password from the first line of standard input");
    keyFile->excludes(fromStdin);
    command->callback([&action, password] {
        action = [password] {
            if (encipher::FindInterrupted().empty()) {
                std::cout << "Nothing to recover.\n";
                return static_cast<int>(kExitDone);
            }
            std::string secret = ObtainPassword(*password, false);
            encipher::DeriveCurrentKey(secret);
            core::SecureZero(secret.data(), secret.size());
            const auto key = encipher::TransformKey::FromCurrentKey();
            encipher::ResetCurrentKey();
            const int left = RecoverForPassword(key, std::cout, std::cerr);
            return static_cast<int>(left > 0 ? kExitPartly : kExitDone);
        };
    });
    return command;
}

}  // namespace quenzel::cli
