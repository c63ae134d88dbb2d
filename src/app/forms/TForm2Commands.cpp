#include "app/forms/TForm2.h"
#include "encipher/CurrentKey.h"
#include "encipher/SingleFileCommands.h"

namespace quenzel::app {

void TForm2::Exit1Click() {
    close();
}

void TForm2::SetPass() {}

void TForm2::ToolButton2Click() {
    guard_.Run([] { encipher::ResetCurrentKey(); });
}

void TForm2::ToolButton3Click() {}
void TForm2::ToolButton4Click() {}
void TForm2::ToolButton7Click() {}
void TForm2::ToolButton8Click() {}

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
