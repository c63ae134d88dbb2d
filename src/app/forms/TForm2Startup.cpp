#include <QSignalBlocker>
#include <exception>

#include "app/forms/TForm2.h"
#include "core/ProcessPaths.h"
#include "encipher/FolderBatch.h"
#include "encipher/ListOrderRun.h"
#include "encipher/SingleFileCommands.h"
#include "key/KeyFile.h"
#include "passgen/SecretText.h"
#include "platform/AppFolders.h"
#include "random/GlobalRandom.h"

namespace quenzel::app {

namespace {

struct StartUpAction {
    const char* word;
    encipher::Direction direction;
    bool folder;
};

constexpr StartUpAction kActions[] = {
    {"ef", encipher::Direction::Encipher, true},
    {"df", encipher::Direction::Decipher, true},
    {"esf", encipher::Direction::Encipher, false},
    {"dsf", encipher::Direction::Decipher, false},
};

}  // namespace

void TForm2::FormCreate(const CommandLine& commandLine) {
    try {
        random::SeedGlobalRandom();
        RebuildDriveMenus();
        // Only settings and the safe need the app folder: they fail later, naming
        // it; the rest of start-up and the command line's action go on without it.
        core::ExeDir() = platform::AppFolderPath();
        try {
            platform::CreateAppFolder(core::ExeDir());
        } catch (const std::exception& e) {
            dialogs_.ShowNotice(e.what(), core::NoticeKind::Error);
        }
        core::TempDir() = platform::TempFolder();
        {
            // Pages set from code apply no menu rule; it is applied once, directly.
            const QSignalBlocker quiet(PageControl1);
            PageControl1->setCurrentIndex(0);
            SafePage1->PageControl2->setCurrentIndex(0);
        }
        PageControl1Change();
        key_.reset();
        RunStartUpAction(commandLine);
    } catch (const std::exception& e) {
        dialogs_.ShowNotice(e.what(), core::NoticeKind::Error);
    }
}

void TForm2::RunStartUpAction(const CommandLine& commandLine) {
    if (!commandLine.keyFile.empty()) {
        const passgen::SecretText password(key::ReadKeyFile(commandLine.keyFile));
        key::SetKeyFrom(key_, password.Text());  // an empty key file sets nothing
    }
    // Before the action, which could otherwise work on a file left half done.
    TellInterruptedFiles();
    const StartUpAction* action = nullptr;
    for (const auto& candidate : kActions) {
        if (commandLine.action == candidate.word) {  // letter case counts
            action = &candidate;
            break;
        }
    }
    if (!action) {
        return;
    }
    if (!key_) {
        RunPasswordDialog();
        if (!key_) {
            dialogs_.ShowNotice(encipher::kNoPasswordNotice, core::NoticeKind::Warning);
            return;
        }
    }
    if (commandLine.path.empty()) {
        // A batch from an empty folder path would read the root of the file system.
        dialogs_.ShowNotice(std::string("No ") + (action->folder ? "folder" : "file") +
                                " was given for \"" + action->word + "\"; nothing was done.",
                            core::NoticeKind::Warning);
        return;
    }
    const key::Key key = key_->Clone();
    RunOffUiThread([&](core::Feedback& out) {
        if (action->folder) {
            encipher::ProcessFolder(key, commandLine.path, action->direction, false, out,
                                    {encipher::DefaultWorkers()});
        } else {
            encipher::TransformSingleFile(action->direction == encipher::Direction::Encipher
                                              ? encipher::kEncipherFileCommand
                                              : encipher::kDecipherFileCommand,
                                          key, commandLine.path, out);
        }
    });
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
