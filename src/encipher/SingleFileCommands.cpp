#include "encipher/SingleFileCommands.h"

#include "encipher/CurrentKey.h"

namespace quenzel::encipher {

bool RequirePassword(core::Dialogs& dialogs) {
    if (CurrentKey().IsSet) {
        return true;
    }
    dialogs.ShowNotice(kNoPasswordNotice, core::NoticeKind::Warning);
    return false;
}

void RunSingleFileCommand(const SingleFileCommand& command, core::Dialogs& dialogs,
                          core::Feedback& feedback, const std::string& selectedFolder) {
    if (!RequirePassword(dialogs)) {
        return;
    }
    const auto file = dialogs.PickOpenFile(
        "", "*", command.opensInSelectedFolder ? selectedFolder : std::string());
    if (!file) {
        return;
    }
    TransformFile(*file, true, command.direction, command.checkOnly, feedback);
}

}  // namespace quenzel::encipher
