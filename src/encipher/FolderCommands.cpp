#include "encipher/FolderCommands.h"

#include "encipher/FolderBatch.h"
#include "encipher/SingleFileCommands.h"

namespace quenzel::encipher {

void RunFolderCommand(const FolderCommand& command, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, const core::RunWork& run,
                      const batch::BatchOptions& options) {
    if (!RequirePassword(key, dialogs)) {
        return;
    }
    // The caller's key may change while the work runs elsewhere; the work never reads it.
    const key::Key copy = key->Clone();
    run([&](core::Feedback& out) { RunFolderBatch(command, copy, folder, out, options); });
}

void RunFolderCommand(const FolderCommand& command, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, core::Feedback& feedback,
                      const batch::BatchOptions& options) {
    RunFolderCommand(command, key, folder, dialogs, core::RunInPlace(feedback), options);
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
