/*
 * Implements the dialogs interface with Qt boxes that share one parent window. The owner is to be
 * set before the first dialog, since each takes its parent when it is built. Both pickers go
 * through Pick and differ only in the mode and the extension they give it.
 */
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "core/Dialogs.h"

namespace quenzel::app {

// The dialogs seam over QMessageBox and QFileDialog, owned by the main window.
class QtDialogs : public core::Dialogs {
  public:
    using core::Dialogs::ShowNotice;

    void SetOwner(QWidget* owner) { owner_ = owner; }

    void ShowNotice(const std::string& text, uint8_t kind) override;
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& question) override;
    // Does nothing when no Confirm is open.
    void WithdrawQuestion() override;
    core::Answer AskYesNoCancel(const std::string& question) override;
    std::optional<std::string> PickOpenFile(const std::string& title, const std::string& filter,
                                            const std::string& startFolder) override;
    std::optional<std::string> PickSaveFile(const std::string& title, const std::string& filter,
                                            const std::string& startFolder,
                                            const std::string& defaultExtension) override;

  private:
    // Gives nullopt when the user cancels or no name comes back.
    std::optional<std::string> Pick(QFileDialog::AcceptMode mode, const std::string& title,
                                    const std::string& filter, const std::string& startFolder,
                                    const std::string& defaultExtension);

    // Not owned: it turns null if the window is destroyed, and later dialogs then have no parent.
    QPointer<QWidget> owner_;
    QPointer<QMessageBox> question_;  // the yes/no box open now, if any
};

// "*.txt|*.txt" (description|pattern pairs) as a QFileDialog filter.
QString FileDialogFilter(const std::string& filter);

}  // namespace quenzel::app
