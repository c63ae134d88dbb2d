/*
 * Runs a folder batch for a command: password test, copy of the key, then ProcessFolder with the
 * panel's text set around it. The overload taking a Feedback only wraps it with core::RunInPlace
 * and calls the other, so the test and the copy stand in one place for both.
 */
#include "encipher/FolderCommands.h"

#include "core/Translate.h"
#include "encipher/FolderBatch.h"
#include "encipher/SingleFileCommands.h"

namespace quenzel::encipher {

void RunFolderCommand(Operation operation, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, const core::RunWork& run,
                      const batch::BatchOptions& options) {
    // This test comes before key is dereferenced below; on a refusal nothing is run and the
    // panel's text stays as it was.
    if (!RequirePassword(key, dialogs)) {
        return;
    }
    // The caller's key may change while the work runs elsewhere; the work never reads it.
    const key::Key copy = key->Clone();
    run([&](core::Feedback& out) { RunFolderBatch(operation, copy, folder, out, options); });
}

void RunFolderCommand(Operation operation, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, core::Feedback& feedback,
                      const batch::BatchOptions& options) {
    RunFolderCommand(operation, key, folder, dialogs, core::RunInPlace(feedback), options);
}

void RunFolderBatch(Operation operation, const key::Key& key, const std::string& folder,
                    core::Feedback& feedback, const batch::BatchOptions& options) {
    // A check's panel is left to its caller.
    const bool statusTexts = !operation.checkOnly;
    if (statusTexts) {
        feedback.SetStatusText(core::Tr("Working..."));
    }
    const auto summary = ProcessFolder(key, folder, operation, feedback, options);
    if (statusTexts) {
        // A stopped batch returns normally with summary.stopped set, so the text is chosen from
        // the summary.
        feedback.SetStatusText(summary.stopped ? core::Tr("Stopped") : core::Tr("Done"));
    }
}

}  // namespace quenzel::encipher
