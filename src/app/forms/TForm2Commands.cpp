#include "app/InterruptedFiles.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "app/forms/TfrmKeygen.h"
#include "batch/BatchOptions.h"
#include "encipher/FolderCommands.h"
#include "encipher/SingleFileCommands.h"
#include "passgen/SecretText.h"
#include "wipe/WipeCommands.h"

namespace quenzel::app {

void TForm2::Exit1Click() {
    close();
}

void TForm2::RunCommand(const std::function<void()>& command) {
    runner_->RunCommand(command);
}

// The questions on the UI thread, then the work off it (encipher/SingleFileCommands.h).
void TForm2::RunSingleFile(const encipher::SingleFileCommand& command) {
    RunCommand([this, &command] {
        encipher::RunSingleFileCommand(command, key_, dialogs_, runner_->OffThread(),
                                       SelectedFolder());
    });
}

// The batch keeps its own copy of the folder: a rebuild of the drive menus meanwhile is harmless.
void TForm2::RunFolder(const encipher::FolderCommand& command, const std::string& folder) {
    RunCommand([this, &command, folder] {
        encipher::RunFolderCommand(command, key_, folder, dialogs_, runner_->OffThread(),
                                   {batch::DefaultWorkers()});
    });
}

void TForm2::SetPass() {
    RunCommand([this] {
        if (RunPasswordDialog()) {
            feedback_->SetStatusText("Password set");
        }
    });
}

bool TForm2::RunPasswordDialog() {
    passgen::SecretText entered;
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

void TForm2::ToolButton3Click() {
    RunFolder(encipher::kEncipherFolderCommand, SelectedFolder());
}

void TForm2::ToolButton4Click() {
    RunFolder(encipher::kDecipherFolderCommand, SelectedFolder());
}

void TForm2::ToolButton7Click() {
    RunFolder(encipher::kCheckEncipherFolderCommand, SelectedFolder());
}

void TForm2::ToolButton8Click() {
    RunFolder(encipher::kCheckDecipherFolderCommand, SelectedFolder());
}

void TForm2::EncipherDriveClick(const std::string& root) {
    RunFolder(encipher::kEncipherFolderCommand, root);
}

void TForm2::DecipherDriveClick(const std::string& root) {
    RunFolder(encipher::kDecipherFolderCommand, root);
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

void TForm2::Encipherfile1Click() {
    RunSingleFile(encipher::kEncipherFileCommand);
}

void TForm2::Decipherfile1Click() {
    RunSingleFile(encipher::kDecipherFileCommand);
}

void TForm2::CheckFile1Click() {
    RunSingleFile(encipher::kCheckEncipherFileCommand);
}

void TForm2::Checkdecipherfile1Click() {
    RunSingleFile(encipher::kCheckDecipherFileCommand);
}

}  // namespace quenzel::app
