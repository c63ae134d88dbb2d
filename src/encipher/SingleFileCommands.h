#pragma once

#include <optional>
#include <string>

#include "core/Dialogs.h"
#include "core/Feedback.h"
#include "core/RunWork.h"
#include "core/Translate.h"
#include "encipher/Transform.h"

namespace quenzel::encipher {

inline constexpr const char* kNoPasswordNotice =
    core::TrLater("Please, enter password before operation.");

// Shows the no-password notice when no key is set; true when one is.
bool RequirePassword(const std::optional<key::Key>& key, core::Dialogs& dialogs);

// Password test and file picker on the caller's thread, then the transform
// through run under a copy of key: the four single-file commands.
void RunSingleFileCommand(Operation operation, const std::optional<key::Key>& key,
                          core::Dialogs& dialogs, const core::RunWork& run,
                          const std::string& selectedFolder);
// The same, the transform run in place.
void RunSingleFileCommand(Operation operation, const std::optional<key::Key>& key,
                          core::Dialogs& dialogs, core::Feedback& feedback,
                          const std::string& selectedFolder);

// The command's questions, asked before any work: the password test and the
// picker, which opens in selectedFolder for a check (else in its default
// folder). The chosen file, or nothing when the command ends there.
std::optional<std::string> PickSingleFile(Operation operation, const std::optional<key::Key>& key,
                                          core::Dialogs& dialogs,
                                          const std::string& selectedFolder);
// The command's work on the chosen file. A stop asked through feedback's Pump
// restores the file, logs "File %s enciphering stopped" (or deciphering) and
// empties both bars.
void TransformSingleFile(Operation operation, const key::Key& key, const std::string& file,
                         core::Feedback& feedback);

}  // namespace quenzel::encipher
