#pragma once

#include <string>

#include "core/Dialogs.h"
#include "core/Feedback.h"
#include "encipher/Transform.h"

namespace quenzel::encipher {

inline constexpr const char* kNoPasswordNotice = "Please, enter password before operation.";

// Shows the no-password notice when no password is set; true when one is.
bool RequirePassword(core::Dialogs& dialogs);

struct SingleFileCommand {
    Direction direction;
    bool checkOnly;
    bool opensInSelectedFolder;  // else the picker's default folder
};

inline constexpr SingleFileCommand kEncipherFileCommand{Direction::Encipher, false, false};
inline constexpr SingleFileCommand kDecipherFileCommand{Direction::Decipher, false, false};
inline constexpr SingleFileCommand kCheckEncipherFileCommand{Direction::Encipher, true, true};
inline constexpr SingleFileCommand kCheckDecipherFileCommand{Direction::Decipher, true, true};

// Password test, file picker, transform: the four single-file commands.
void RunSingleFileCommand(const SingleFileCommand& command, core::Dialogs& dialogs,
                          core::Feedback& feedback, const std::string& selectedFolder);

}  // namespace quenzel::encipher
