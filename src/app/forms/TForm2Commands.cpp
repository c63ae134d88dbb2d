#include "app/TextBridge.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "encipher/CurrentKey.h"
#include "encipher/FolderCommands.h"
#include "encipher/PasswordEntry.h"
#include "encipher/SingleFileCommands.h"

namespace quenzel::app {

void TForm2::Exit1Click() {
    close();
}

void TForm2::SetPass() {
    guard_.Run([this] { RunPasswordDialog(); });
}

void TForm2::RunPasswordDialog() {
    {
        TForm3 dialog(dialogs_, this);
        dialog.exec();
    }
    encipher::TakeEnteredPassword();
}

void TForm2::ToolButton2Click() {
    guard_.Run([] { encipher::ResetCurrentKey(); });
}

void TForm2::ToolButton3Click() {
    guard_.Run([this] {
        encipher::RunFolderCommand(encipher::kEncipherFolderCommand, SelectedFolder(), dialogs_,
                                   *feedback_);
    });
}

void TForm2::ToolButton4Click() {
    guard_.Run([this] {
        encipher::RunFolderCommand(encipher::kDecipherFolderCommand, SelectedFolder(), dialogs_,
                                   *feedback_);
    });
}

void TForm2::ToolButton7Click() {
    guard_.Run([this] {
        encipher::RunFolderCommand(encipher::kCheckEncipherFolderCommand, SelectedFolder(),
                                   dialogs_, *feedback_);
    });
}

void TForm2::ToolButton8Click() {
    guard_.Run([this] {
        encipher::RunFolderCommand(encipher::kCheckDecipherFolderCommand, SelectedFolder(),
                                   dialogs_, *feedback_);
    });
}

// The batch keeps its own copy of the root: a rebuild of the menus meanwhile is harmless.
void TForm2::EncipherDriveClick(const std::string& root) {
    guard_.Run([this, root] {
        encipher::RunFolderCommand(encipher::kEncipherFolderCommand, root, dialogs_, *feedback_);
    });
}

void TForm2::DecipherDriveClick(const std::string& root) {
    guard_.Run([this, root] {
        encipher::RunFolderCommand(encipher::kDecipherFolderCommand, root, dialogs_, *feedback_);
    });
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

void TForm2::Encipherfile1Click() {
    guard_.Run([this] {
        encipher::RunSingleFileCommand(encipher::kEncipherFileCommand, dialogs_, *feedback_,
                                       SelectedFolder());
    });
}

void TForm2::Decipherfile1Click() {
    guard_.Run([this] {
        encipher::RunSingleFileCommand(encipher::kDecipherFileCommand, dialogs_, *feedback_,
                                       SelectedFolder());
    });
}

void TForm2::CheckFile1Click() {
    guard_.Run([this] {
        encipher::RunSingleFileCommand(encipher::kCheckEncipherFileCommand, dialogs_, *feedback_,
                                       SelectedFolder());
    });
}

void TForm2::Checkdecipherfile1Click() {
    guard_.Run([this] {
        encipher::RunSingleFileCommand(encipher::kCheckDecipherFileCommand, dialogs_, *feedback_,
                                       SelectedFolder());
    });
}

}  // namespace quenzel::app
