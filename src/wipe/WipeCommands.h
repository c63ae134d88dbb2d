#pragma once

#include <optional>
#include <string>

#include "batch/BatchOptions.h"
#include "core/Dialogs.h"
#include "core/Feedback.h"
#include "core/RunWork.h"

namespace quenzel::wipe {

// "Really wipe %s?"
std::string WipeQuestion(const std::string& path);

// Throws core::EFileError when path is the app folder, lies in it, holds it or
// is "/": the journals, the safe and the settings are never wiped by accident.
void RefuseWipeTarget(const std::string& path);

// Whether path may be wiped: refused as above, else WipeQuestion answered Yes.
bool ConfirmWipe(const std::string& path, core::Dialogs& dialogs);

// "Wipe selected directory": asks on the caller's thread, then wipes folder and
// everything below it through run.
void RunWipeDirectoryCommand(const std::string& folder, core::Dialogs& dialogs,
                             const core::RunWork& run, const batch::BatchOptions& options = {});
// The same, the wipe run in place.
void RunWipeDirectoryCommand(const std::string& folder, core::Dialogs& dialogs,
                             core::Feedback& feedback);

// "Wipe single file...": picks a file and asks on the caller's thread, then
// wipes it through run; only a stop is logged.
void RunWipeFileCommand(core::Dialogs& dialogs, const core::RunWork& run);
// The same, run in place without a log.
void RunWipeFileCommand(core::Dialogs& dialogs);
// Its work once the file is chosen: a stop asked through feedback's Pump leaves
// the file where it is and says so in the log and the status. A file another
// program holds open is refused with the open error, unchanged.
void WipeSingleFile(const std::string& path, core::Feedback& feedback);
// Its questions alone: the file to wipe once picked and confirmed, else nothing.
std::optional<std::string> PickFileToWipe(core::Dialogs& dialogs);

}  // namespace quenzel::wipe
