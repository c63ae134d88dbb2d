#pragma once

#include <optional>
#include <string>

#include "core/Dialogs.h"
#include "core/Feedback.h"
#include "core/RunWork.h"
#include "encipher/FolderBatch.h"
#include "encipher/Transform.h"

namespace quenzel::encipher {

struct FolderCommand {
    Direction direction;
    bool checkOnly;
    bool statusTexts;  // "Working..." before the batch, "Done" after it
};

// Toolbar "Encipher" / "Decipher" and the drive items: with status texts.
inline constexpr FolderCommand kEncipherFolderCommand{Direction::Encipher, false, true};
inline constexpr FolderCommand kDecipherFolderCommand{Direction::Decipher, false, true};
// "Check encipher" / "Check decipher": without.
inline constexpr FolderCommand kCheckEncipherFolderCommand{Direction::Encipher, true, false};
inline constexpr FolderCommand kCheckDecipherFolderCommand{Direction::Decipher, true, false};

// Password test on the caller's thread, then the batch over folder through run,
// under a copy of key taken before it starts.
void RunFolderCommand(const FolderCommand& command, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, const core::RunWork& run,
                      const batch::BatchOptions& options = {});
// The same, the batch run in place.
void RunFolderCommand(const FolderCommand& command, const std::optional<key::Key>& key,
                      const std::string& folder, core::Dialogs& dialogs, core::Feedback& feedback,
                      const batch::BatchOptions& options = {});
// The batch with its status texts, once the password test has passed.
void RunFolderBatch(const FolderCommand& command, const key::Key& key, const std::string& folder,
                    core::Feedback& feedback, const batch::BatchOptions& options);

}  // namespace quenzel::encipher
