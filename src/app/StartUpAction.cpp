#include "app/StartUpAction.h"

#include "app/InterruptedFiles.h"
#include "batch/BatchOptions.h"
#include "core/Errors.h"
#include "core/SecretText.h"
#include "core/Translate.h"
#include "encipher/FolderBatch.h"
#include "encipher/SingleFileCommands.h"
#include "key/KeyFile.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "wipe/WipeCommands.h"

namespace quenzel::app {

namespace {

struct StartUpAction {
    const char* word;
    std::optional<encipher::Operation> operation;  // none: a wipe, which needs no password
    bool folder;
};

const StartUpAction kActions[] = {
    {"ef", encipher::kEncipher, true},   {"df", encipher::kDecipher, true},
    {"esf", encipher::kEncipher, false}, {"dsf", encipher::kDecipher, false},
    {"wf", std::nullopt, true},          {"wsf", std::nullopt, false},
};

// Asked first, as the window's own wipe asks; nothing happens unless the answer is Yes.
void RunWipe(const StartUpAction& action, const std::string& path, core::Dialogs& dialogs,
             CommandRunner& runner) {
    // What cannot be wiped is refused before the question: a Yes to it would
    // wipe nothing and a folder given as a file is not what the user picked.
    try {
        if (action.folder) {
            platform::Folder::Open(path);
        } else {
            platform::File::OpenUnlocked(path);
        }
    } catch (const core::EFileError& e) {
        dialogs.ShowNotice(e.what(), core::NoticeKind::Warning);
        return;
    }
    if (action.folder) {
        wipe::RunWipeDirectoryCommand(path, dialogs, runner.OffThread(), {batch::DefaultWorkers()});
    } else if (wipe::ConfirmWipe(path, dialogs)) {
        runner.RunOffThread([&](core::Feedback& out) { wipe::WipeSingleFile(path, out); });
    }
}

}  // namespace

void RunStartUpAction(const CommandLine& commandLine, std::optional<key::Key>& heldKey,
                      core::Dialogs& dialogs, CommandRunner& runner, core::Feedback& log,
                      const std::function<void()>& askPassword) {
    if (!commandLine.keyFile.empty()) {
        const core::SecretText password = key::ReadKeyFile(commandLine.keyFile);
        key::SetKeyFrom(heldKey, password.Text());  // an empty key file sets nothing
    }
    // Before the action, which could otherwise work on a file left half done.
    TellInterruptedFiles(heldKey, runner, log);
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
    if (commandLine.path.empty()) {
        // A batch from an empty folder path would read the root of the file system;
        // and a launcher's action gives none: said before any password is asked.
        const char* text =
            action->folder
                // Translators: %1 is the action word (ef, df, esf, dsf, wf, wsf) as typed.
                ? core::Tr("No folder was given for \"%1\"; nothing was done.")
                // Translators: %1 is the action word (ef, df, esf, dsf, wf, wsf) as typed.
                : core::Tr("No file was given for \"%1\"; nothing was done.");
        dialogs.ShowNotice(core::Fill(text, {action->word}), core::NoticeKind::Warning);
        return;
    }
    if (action->operation && !heldKey) {
        askPassword();
        if (!heldKey) {
            dialogs.ShowNotice(core::Tr(encipher::kNoPasswordNotice), core::NoticeKind::Warning);
            return;
        }
    }
    if (!action->operation) {
        RunWipe(*action, commandLine.path, dialogs, runner);
        return;
    }
    const key::Key key = heldKey->Clone();
    runner.RunOffThread([&](core::Feedback& out) {
        if (action->folder) {
            encipher::ProcessFolder(key, commandLine.path, *action->operation, out,
                                    {batch::DefaultWorkers()});
        } else {
            encipher::TransformSingleFile(*action->operation, key, commandLine.path, out);
        }
    });
}

}  // namespace quenzel::app
