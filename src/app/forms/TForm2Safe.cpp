#include "app/forms/TForm2.h"
#include "safe/CsvCommands.h"

#include <memory>

namespace quenzel::app {

namespace {

const QString kClipboardWaits = QStringLiteral("Clipboard clears when focused");
const QString kClipboardCleared = QStringLiteral("Clipboard cleared");

}  // namespace

void TForm2::ConnectSafePage() {
    connect(SafePage1->ToolButton9, &QAction::triggered, this, &TForm2::ToolButton9Click);
    connect(SafePage1->ToolButton11, &QAction::triggered, this, &TForm2::ToolButton11Click);
    connect(SafePage1->ToolButton12, &QAction::triggered, this, &TForm2::ToolButton12Click);
    connect(SafePage1->ToolButton13, &QAction::triggered, this, &TForm2::ToolButton13Click);
    connect(SafePage1->ToolButton14, &QAction::triggered, this, &TForm2::ToolButton14Click);
    connect(SafePage1->ToolButton15, &QAction::triggered, this, &TForm2::ToolButton15Click);
    connect(SafePage1, &SafePage::RecordChosen, this, &TForm2::ListBoxClick);
    ShowClipboardWaits();
    // An error (the save failed) leaves mayEnd false: the program goes on.
    exitQuestion_ = [this] {
        bool mayEnd = false;
        runner_->Run([this, &mayEnd] { mayEnd = safe::ExitQuestion(SafeContext()); });
        return mayEnd;
    };
}

// A clear of the clipboard that waits for the window is told in the status
// panel, and so is its end; whatever a command wrote there meanwhile stays.
void TForm2::ShowClipboardWaits() {
    auto before = std::make_shared<QString>();
    ClipboardGuard& clipboard = SafePage1->Clipboard();
    connect(&clipboard, &ClipboardGuard::ClearDeferred, this, [this, before] {
        *before = StatusPanel1->text();
        StatusPanel1->setText(kClipboardWaits);
    });
    connect(&clipboard, &ClipboardGuard::DeferredClearDone, this, [this, before](bool replaced) {
        if (StatusPanel1->text() == kClipboardWaits) {
            StatusPanel1->setText(replaced ? kClipboardCleared : *before);
        }
    });
}

safe::SafeCommandContext TForm2::SafeContext() {
    return {dialogs_, *feedback_, *SafePage1, key_, [this] { RunPasswordDialog(); }};
}

void TForm2::RunSafe(void (*command)(const safe::SafeCommandContext&)) {
    runner_->Run([this, command] { command(SafeContext()); });
}

void TForm2::ToolButton9Click() {
    RunSafe(&safe::OpenSafeCommand);
}

void TForm2::ToolButton11Click() {
    RunSafe(&safe::SaveAndCloseCommand);
}

void TForm2::ToolButton12Click() {
    RunSafe(&safe::AddRecordCommand);
}

void TForm2::ToolButton13Click() {
    RunSafe(&safe::DeleteRecordCommand);
}

void TForm2::ToolButton14Click() {
    RunSafe(&safe::ChangeRecordCommand);
}

void TForm2::ToolButton15Click() {
    RunSafe(&safe::NewPasswordCommand);
}

void TForm2::Packsafe1Click() {
    RunSafe(&safe::PackSafeCommand);
}

void TForm2::DeleteContainer1Click() {
    RunSafe(&safe::DeleteContainerCommand);
}

void TForm2::ImportCsv1Click() {
    RunSafe(&safe::ImportCsvCommand);
}

void TForm2::ExportCsv1Click() {
    RunSafe(&safe::ExportCsvCommand);
}

void TForm2::ListBoxClick() {
    RunSafe(&safe::ShowRecordCommand);
}

}  // namespace quenzel::app
