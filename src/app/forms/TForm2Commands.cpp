#include "app/InterruptedFiles.h"
#include "app/StatusTexts.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "app/forms/TfrmKeygen.h"
#include "batch/BatchOptions.h"
#include "core/SecretText.h"
#include "encipher/FolderCommands.h"
#include "encipher/SingleFileCommands.h"
#include "wipe/WipeCommands.h"

namespace quenzel::app {

void TForm2::Exit1Click() {
    close();
}

void TForm2::RunCommand(const std::function<void()>& command) {
    runner_->RunCommand(command);
}

// The questions on the UI thread, then the work off it (encipher/SingleFileCommands.h).
void TForm2::RunTransform(encipher::Operation operation, Target target) {
    if (target == Target::SelectedFolder) {
        RunFolder(operation, SelectedFolder());
        return;
    }
    RunCommand([this, operation] {
        encipher::RunSingleFileCommand(operation, key_, dialogs_, runner_->OffThread(),
                                       SelectedFolder());
    });
}

// The batch keeps its own copy of the folder: a rebuild of the drive menus meanwhile is harmless.
void TForm2::RunFolder(encipher::Operation operation, const std::string& folder) {
    RunCommand([this, operation, folder] {
        encipher::RunFolderCommand(operation, key_, folder, dialogs_, runner_->OffThread(),
                                   {batch::DefaultWorkers()});
    });
}

void TForm2::SetPass() {
    RunCommand([this] {
        if (RunPasswordDialog()) {
            feedback_->SetStatusText(core::Tr(kPasswordSetStatus));
        }
    });
}

bool TForm2::RunPasswordDialog() {
    core::SecretText entered;
    {
        TForm3 dialog(dialogs_, this);
        dialog.exec();
        entered = dialog.TakeEntered();
    }
    // An empty entry (Cancel) sets no password and so restores nothing.
    if (entered.Size() != 0) {
        key::SetKeyFrom(key_, entered.Text());
        RestoreInterruptedFiles(key_, *runner_);
        return true;
    }
    return false;
}

// A new dialog each time, and with it a freshly seeded generator.
void TForm2::Generaterandom1Click() {
    RunCommand([this] {
        TfrmKeygen dialog(dialogs_, this);
        dialog.exec();
    });
}

void TForm2::ToolButton2Click() {
    RunCommand([this] { key_.reset(); });  // the key's bytes are zeroed as it goes
}

void TForm2::Erasedirectory1Click() {
    RunCommand([this] {
        wipe::RunWipeDirectoryCommand(SelectedFolder(), dialogs_, runner_->OffThread(),
                                      {batch::DefaultWorkers()});
    });
}

void TForm2::Wipefile1Click() {
    RunCommand([this] { wipe::RunWipeFileCommand(dialogs_, runner_->OffThread()); });
}

}  // namespace quenzel::app
