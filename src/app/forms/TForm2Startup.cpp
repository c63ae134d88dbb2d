#include <QSignalBlocker>
#include <exception>

#include "app/StartUpAction.h"
#include "app/forms/TForm2.h"
#include "platform/AppFolders.h"
#include "random/GlobalRandom.h"

namespace quenzel::app {

void TForm2::FormCreate(const CommandLine& commandLine) {
    try {
        random::SeedGlobalRandom();
        DriveMenus1->Rebuild();
        // Only settings and the safe need the app folder: they fail later, naming
        // it; the rest of start-up and the command line's action go on without it.
        try {
            platform::CreateAppFolder(platform::AppFolderPath());
        } catch (const std::exception& e) {
            dialogs_.ShowNotice(e.what(), core::NoticeKind::Error);
        }
        {
            // Pages set from code apply no menu rule; it is applied once, directly.
            const QSignalBlocker quiet(PageControl1);
            PageControl1->setCurrentIndex(0);
            SafePage1->PageControl2->setCurrentIndex(0);
        }
        PageControl1Change();
        key_.reset();
        // Shown before the action, not once it ends: a folder from the file
        // manager takes a while, and its log and bars are the only sign of it.
        if (!commandLine.action.empty()) {
            show();
        }
        RunStartUpAction(commandLine, key_, dialogs_, *runner_, *feedback_,
                         [this] { RunPasswordDialog(); });
    } catch (const std::exception& e) {
        dialogs_.ShowNotice(e.what(), core::NoticeKind::Error);
    }
}

bool TForm2::FormClose() {
    if (exitQuestion_ && !exitQuestion_()) {
        return false;  // the password safe stays open, its records unsaved
    }
    SafePage1->Clipboard().ClearNow();
    random::FreeGlobalRandom();
    return true;
}

}  // namespace quenzel::app
