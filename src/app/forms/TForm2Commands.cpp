#include "app/TextBridge.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "app/forms/TfrmKeygen.h"
#include "batch/BatchOptions.h"
#include "encipher/FolderCommands.h"
#include "encipher/SingleFileCommands.h"
#include "passgen/SecretText.h"
#include "wipe/WipeCommands.h"
#include "wipe/WipeDirectory.h"
#include "wipe/WipeFile.h"

namespace quenzel::app {

void TForm2::Exit1Click() {
    close();
}

// The questions on the UI thread first, then the work off it.
void TForm2::RunSingleFile(const encipher::SingleFileCommand& command) {
    guard_.Run([this, &command] {
        if (const auto file = encipher::PickSingleFile(command, key_, dialogs_, SelectedFolder())) {
            const key::Key key = key_->Clone();
            RunOffUiThread([&](core::Feedback& out) {
                encipher::TransformSingleFile(command, key, *file, out);
            });
        }
    });
}

// The batch keeps its own copy of the folder: a rebuild of the drive menus meanwhile is harmless.
void TForm2::RunFolder(const encipher::FolderCommand& command, const std::string& folder) {
    guard_.Run([this, &command, folder] {
        if (encipher::RequirePassword(key_, dialogs_)) {
            const key::Key key = key_->Clone();
            RunOffUiThread([&](core::Feedback& out) {
                encipher::RunFolderBatch(command, key, folder, out, {batch::DefaultWorkers()});
            });
        }
    });
}

void TForm2::SetPass() {
    guard_.Run([this] { RunPasswordDialog(); });
}

void TForm2::RunPasswordDialog() {
    passgen::SecretText entered;
    {
        TForm3 dialog(dialogs_, this);
        dialog.exec();
        entered = dialog.TakeEntered();
    }
    // An empty entry (Cancel) sets no password and so restores nothing.
    if (entered.Size() != 0) {
        key::SetKeyFrom(key_, entered.Text());
        RestoreInterruptedFiles();
    }
}

// A new dialog each time, and with it a freshly seeded generator.
void TForm2::Generaterandom1Click() {
    guard_.Run([this] {
        TfrmKeygen dialog(dialogs_, this);
        dialog.exec();
    });
}

void TForm2::ToolButton2Click() {
    guard_.Run([this] { key_.reset(); });  // the key's bytes are zeroed as it goes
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

void TForm2::RebuildDriveMenus() {
    pense->clear();
    pensd->clear();
    for (const std::string& root : driveSource_()) {
        QString caption = FromFileBytes(root);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // no accelerator added
        connect(pense->addAction(caption), &QAction::triggered, this,
                [this, root] { EncipherDriveClick(root); });
        connect(pensd->addAction(caption), &QAction::triggered, this,
                [this, root] { DecipherDriveClick(root); });
    }
}

void TForm2::Erasedirectory1Click() {
    guard_.Run([this] {
        const std::string folder = SelectedFolder();
        wipe::RefuseWipeTarget(folder);
        if (dialogs_.Confirm(wipe::WipeQuestion(folder))) {
            RunOffUiThread([&](core::Feedback& out) {
                wipe::WipeDirectory(folder, out, {batch::DefaultWorkers()});
            });
        }
    });
}

void TForm2::Wipefile1Click() {
    guard_.Run([this] {
        if (const auto path = wipe::PickFileToWipe(dialogs_)) {
            RunOffUiThread([&](core::Feedback& out) { wipe::WipeSingleFile(*path, out); });
        }
    });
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
