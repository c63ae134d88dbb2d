#include "encipher/FolderCommands.h"

#include "encipher/FolderBatch.h"
#include "encipher/SingleFileCommands.h"

namespace quenzel::encipher {

void RunFolderCommand(const FolderCommand& command, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, core::Feedback& feedback,
                      const batch::BatchOptions& options) {
    if (RequirePassword(key, dialogs)) {
        RunFolderBatch(command, *key, folder, feedback, options);
    }
}

void RunFolderBatch(const FolderCommand& command, const key::Key& key, const std::string& folder,
                    core::Feedback& feedback, const batch::BatchOptions& options) {
    if (command.statusTexts) {
        feedback.SetStatusText("Working...");
    }
    const auto summary =
        ProcessFolder(key, folder, command.direction, command.checkOnly, feedback, options);
    if (command.statusTexts) {
        feedback.SetStatusText(summary.stopped ? "Stopped" : "Done");
    }
}

}  // namespace quenzel::encipher
