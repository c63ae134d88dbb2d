#pragma once

#include <optional>
#include <string>

#include "core/Dialogs.h"
#include "core/Feedback.h"
#include "core/RunWork.h"
#include "encipher/FolderBatch.h"
#include "encipher/Transform.h"

namespace quenzel::encipher {

// Password test on the caller's thread, then the batch over folder through run,
// under a copy of key taken before it starts.
void RunFolderCommand(Operation operation, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, const core::RunWork& run,
                      const batch::BatchOptions& options = {});
// The same, the batch run in place.
void RunFolderCommand(Operation operation, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, core::Feedback& feedback,
                      const batch::BatchOptions& options = {});
// The batch once the password test has passed; a change (not a check) says
// "Working..." before it and "Done" after it.
void RunFolderBatch(Operation operation, const key::Key& key, const std::string& folder,
                    core::Feedback& feedback, const batch::BatchOptions& options);

}  // namespace quenzel::encipher
