#include "encipher/FolderCommands.h"

#include "encipher/FolderBatch.h"
#include "encipher/SingleFileCommands.h"

namespace quenzel::encipher {

void RunFolderCommand(const FolderCommand& command, const std::string& folder,
                      core::Dialogs& dialogs, core::Feedback& feedback) {
    if (!RequirePassword(dialogs)) {
        return;
    }
    if (command.statusTexts) {
        feedback.SetStatusText("Working...");
    }
    ProcessFolder(folder, command.direction, command.checkOnly, feedback);
    if (command.statusTexts) {
        feedback.SetStatusText("Done");
    }
}

}  // namespace quenzel::encipher
