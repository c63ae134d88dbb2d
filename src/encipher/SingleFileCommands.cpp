/*
 * Carries a command on one picked file through two stages: first the questions, then the work. The
 * key test and the file picker run directly in the call, and a missing key or an empty pick ends
 * the command before run is called. The transform then goes to run as a closure, which reports
 * through core::Feedback: a check's outcome becomes a status text, and a stop becomes a log line
 * and cleared progress.
 */
#include "encipher/SingleFileCommands.h"

#include "core/Errors.h"
#include "core/Translate.h"

namespace quenzel::encipher {

bool RequirePassword(const std::optional<key::Key>& key, core::Dialogs& dialogs) {
    if (key) {
        return true;
    }
    dialogs.ShowNotice(core::Tr(kNoPasswordNotice), core::NoticeKind::Warning);
    return false;
}

std::optional<std::string> PickSingleFile(Operation operation, const std::optional<key::Key>& key,
                                          core::Dialogs& dialogs,
                                          const std::string& selectedFolder) {
    // A path comes back only when key is set, which lets RunSingleFileCommand dereference key
    // without testing it again.
    if (!RequirePassword(key, dialogs)) {
        return std::nullopt;
    }
    return dialogs.PickOpenFile("", "*", operation.checkOnly ? selectedFolder : std::string());
}

namespace {

// A check's verdict for the status panel; its log line names the file.
const char* CheckVerdict(Direction direction, bool eligible) {
    if (direction == Direction::Encipher) {
        return eligible ? core::Tr("Can be enciphered") : core::Tr("Already enciphered");
    }
    return eligible ? core::Tr("Can be deciphered") : core::Tr("Not enciphered or wrong password");
}

}  // namespace

void TransformSingleFile(Operation operation, const key::Key& key, const std::string& file,
                         core::Feedback& feedback) {
    try {
        const TransformOutcome outcome = TransformFileDetailed(key, file, operation, feedback);
        // A check returns from the transform with only a log line written, so its status text is
        // set here; a completed transform has already set its own.
        if (operation.checkOnly) {
            feedback.SetStatusText(
                CheckVerdict(operation.direction, outcome == TransformOutcome::CheckedEligible));
        }
    } catch (const core::EInterrupted&) {
        // A stop arrives here only after the rollback succeeded; when the rollback fails, the
        // transform throws core::EFileError with both messages instead.
        feedback.LogLine(core::Fill(operation.direction == Direction::Encipher
                                        ? core::Tr("File %1 enciphering stopped")
                                        : core::Tr("File %1 deciphering stopped"),
                                    {file}));
        // The file is as it was: nothing of it shows as done.
        feedback.SetFileProgress(0, 0);
        feedback.SetTotalProgress(0, 0);
        feedback.SetCounterText("0/0");
        feedback.SetStatusText(core::Tr("Stopped"));
    }
}

void RunSingleFileCommand(Operation operation, const std::optional<key::Key>& key,
                          core::Dialogs& dialogs, const core::RunWork& run,
                          const std::string& selectedFolder) {
    if (const auto file = PickSingleFile(operation, key, dialogs, selectedFolder)) {
        // The caller's key may change while the work runs elsewhere; the work never reads it.
        const key::Key copy = key->Clone();
        // The closure holds copy, file and operation by reference, and they live in this call: run
        // must not return before the work has ended.
        run([&](core::Feedback& out) { TransformSingleFile(operation, copy, *file, out); });
    }
}

void RunSingleFileCommand(Operation operation, const std::optional<key::Key>& key,
                          core::Dialogs& dialogs, core::Feedback& feedback,
                          const std::string& selectedFolder) {
    RunSingleFileCommand(operation, key, dialogs, core::RunInPlace(feedback), selectedFolder);
}

}  // namespace quenzel::encipher
