#include "encipher/SingleFileCommands.h"

#include "core/Errors.h"
#include "encipher/CurrentKey.h"

namespace quenzel::encipher {

bool RequirePassword(core::Dialogs& dialogs) {
    if (CurrentKey().IsSet) {
        return true;
    }
    dialogs.ShowNotice(kNoPasswordNotice, core::NoticeKind::Warning);
    return false;
}

std::optional<std::string> PickSingleFile(const SingleFileCommand& command, core::Dialogs& dialogs,
                                          const std::string& selectedFolder) {
    if (!RequirePassword(dialogs)) {
        return std::nullopt;
    }
    return dialogs.PickOpenFile("", "*",
                                command.opensInSelectedFolder ? selectedFolder : std::string());
}

void TransformSingleFile(const SingleFileCommand& command, const std::string& file,
                         core::Feedback& feedback) {
    try {
        TransformFile(file, true, command.direction, command.checkOnly, feedback);
    } catch (const core::EInterrupted&) {
        feedback.LogLine("File " + file + " " + DirectionWord(command.direction) + " stopped");
        feedback.SetCounterText("0/0");
        feedback.SetStatusText("Stopped");
    }
}

void RunSingleFileCommand(const SingleFileCommand& command, core::Dialogs& dialogs,
                          core::Feedback& feedback, const std::string& selectedFolder) {
    if (const auto file = PickSingleFile(command, dialogs, selectedFolder)) {
        TransformSingleFile(command, *file, feedback);
    }
}

}  // namespace quenzel::encipher
