#include "wipe/WipeCommands.h"

#include "wipe/WipeDirectory.h"
#include "wipe/WipeFile.h"

namespace quenzel::wipe {

std::string WipeQuestion(const std::string& path) {
    return "Really wipe " + path + "?";
}

void RunWipeDirectoryCommand(const std::string& folder, core::Dialogs& dialogs,
                             core::Feedback& feedback) {
    if (dialogs.Confirm(WipeQuestion(folder))) {
        WipeDirectory(folder, feedback);
    }
}

std::optional<std::string> PickFileToWipe(core::Dialogs& dialogs) {
    const auto path = dialogs.PickOpenFile("", "*", "");
    if (path && dialogs.Confirm(WipeQuestion(*path))) {
        return path;
    }
    return std::nullopt;
}

void RunWipeFileCommand(core::Dialogs& dialogs) {
    if (const auto path = PickFileToWipe(dialogs)) {
        WipeFile(*path);
    }
}

}  // namespace quenzel::wipe
