/*
 * Puts the questions before the work: both commands go through ConfirmWipe on the calling thread,
 * and only a Yes hands a closure to run, which supplies the Feedback that the wipe reports to. A
 * refused target leaves as an exception, so neither the question nor the wipe is reached.
 */
#include "wipe/WipeCommands.h"

#include "core/Errors.h"
#include "core/NullFeedback.h"
#include "core/Translate.h"
#include "platform/AppFolderGuard.h"
#include "wipe/WipeDirectory.h"
#include "wipe/WipeFile.h"

namespace quenzel::wipe {

std::string WipeQuestion(const std::string& path) {
    return core::Fill(core::Tr("Really wipe %1?"), {path});
}

void RefuseWipeTarget(const std::string& path) {
    platform::RefuseAppFolderTarget(path);
}

bool ConfirmWipe(const std::string& path, core::Dialogs& dialogs) {
    RefuseWipeTarget(path);
    return dialogs.Confirm(WipeQuestion(path));
}

void RunWipeDirectoryCommand(const std::string& folder, core::Dialogs& dialogs,
                             const core::RunWork& run, const batch::BatchOptions& options) {
    if (ConfirmWipe(folder, dialogs)) {
        // The closure holds folder and options by reference, so run must be done with it before
        // this call returns.
        run([&](core::Feedback& out) { WipeDirectory(folder, out, options); });
    }
}

void RunWipeDirectoryCommand(const std::string& folder, core::Dialogs& dialogs,
                             core::Feedback& feedback) {
    RunWipeDirectoryCommand(folder, dialogs, core::RunInPlace(feedback));
}

std::optional<std::string> PickFileToWipe(core::Dialogs& dialogs) {
    const auto path = dialogs.PickOpenFile("", "*", "");
    // A cancelled picker skips the check and the question; a refused path throws instead of giving
    // nullopt.
    if (path && ConfirmWipe(*path, dialogs)) {
        return path;
    }
    return std::nullopt;
}

void WipeSingleFile(const std::string& path, core::Feedback& feedback) {
    try {
        // Pump is called only before the truncation and removal, so a stop finds the file still
        // under its name; an EFileError passes through to the caller.
        WipeFile(path, {.feedback = &feedback});
    } catch (const core::EInterrupted&) {
        feedback.LogLine(StoppedWipingLine(path));
        feedback.SetStatusText(core::Tr("Stopped"));
    }
}

void RunWipeFileCommand(core::Dialogs& dialogs, const core::RunWork& run) {
    if (const auto path = PickFileToWipe(dialogs)) {
        run([&](core::Feedback& out) { WipeSingleFile(*path, out); });
    }
}

void RunWipeFileCommand(core::Dialogs& dialogs) {
    core::NullFeedback quiet;
    RunWipeFileCommand(dialogs, core::RunInPlace(quiet));
}

}  // namespace quenzel::wipe
