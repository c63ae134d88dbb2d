#include <iostream>
#include <memory>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptedFiles.h"
#include "encipher/Recovery.h"

namespace quenzel::cli {

CLI::App* AddRecoverCommand(CLI::App& app, Action& action) {
    auto* command = app.add_subcommand(
        "recover",
        "Restore the files whose enciphering or deciphering was cut short (the program "
        "killed, the power lost) to what they were before it, under the password it ran "
        "with; lists what cannot be restored");
    auto password = std::make_shared<PasswordOptions>();
    AddPasswordOptions(*command, *password);
    command->callback([&action, password] {
        action = [password] {
            // Journals of another version or of a running Quenzel: told, never touched.
            const int others = ReportOtherJournals(std::cerr);
            if (encipher::FindInterrupted().empty()) {
                if (others > 0) {
                    return static_cast<int>(kExitPartly);
                }
                std::cout << "Nothing to recover.\n";
                return static_cast<int>(kExitDone);
            }
            const key::Key key = ObtainKey(*password, false);
            const int left = RecoverForPassword(key, std::cout, std::cerr);
            return static_cast<int>(left + others > 0 ? kExitPartly : kExitDone);
        };
    });
    return command;
}

}  // namespace quenzel::cli
