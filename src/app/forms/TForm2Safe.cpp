#include "app/forms/TForm2.h"

#include <memory>

#include "app/StatusTexts.h"

namespace quenzel::app {

namespace {

const QString kTitle = QStringLiteral("Quenzel");
const QString kUnsavedTitle = QStringLiteral("Quenzel *");

}  // namespace

void TForm2::ConnectSafePage() {
    SafePage1->Attach({*runner_, dialogs_, *feedback_, key_, [this] { RunPasswordDialog(); }});
    ShowClipboardWaits();
    exitQuestion_ = [this] { return SafePage1->ExitQuestion(); };
    // Records added, changed or deleted live only in memory until "Save and
    // close" or "New password" writes them.
    connect(SafePage1, &SafePage::UnsavedChanged, this,
            [this](bool unsaved) { setWindowTitle(unsaved ? kUnsavedTitle : kTitle); });
}

// A clear of the clipboard that waits for the window is told in the status
// panel, and so is its end; whatever a command wrote there meanwhile stays.
void TForm2::ShowClipboardWaits() {
    auto before = std::make_shared<QString>();
    ClipboardGuard& clipboard = SafePage1->Clipboard();
    const auto waits = [] { return QString::fromUtf8(core::Tr(kClipboardWaitsStatus)); };
    connect(&clipboard, &ClipboardGuard::ClearDeferred, this, [this, before, waits] {
        *before = StatusPanel1->text();
        StatusPanel1->setText(waits());
    });
    connect(&clipboard, &ClipboardGuard::DeferredClearDone, this,
            [this, before, waits](bool replaced) {
                if (StatusPanel1->text() == waits()) {
                    StatusPanel1->setText(
                        replaced ? QString::fromUtf8(core::Tr(kClipboardClearedStatus)) : *before);
                }
            });
}

}  // namespace quenzel::app
