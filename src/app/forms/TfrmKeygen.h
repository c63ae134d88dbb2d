#pragma once

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>
#include <optional>

#include "app/CommandGuard.h"
#include "app/StrengthBar.h"
#include "core/Dialogs.h"
#include "core/SecretText.h"
#include "crypto/Zorvek.h"

namespace quenzel::app {

// "Random password generator": passwords and secret key files drawn from the
// dialog's own generator, which lives from the first showing to the closing.
class TfrmKeygen : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmKeygen(core::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmKeygen() override;

    // KeygenRandom: empty before the dialog is first shown and after it closes.
    const crypto::TZORVEK* KeygenRandom() const { return keygenRandom_.get(); }

  public slots:
    void Button1Click();  // Generate
    void Button3Click();  // Create key
    void Button2Click();  // Close

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;  // every way of closing passes here

  private:
    void FormActivate();
    void FormClose();
    std::optional<core::SecretText> DrawPassword();

  public:
    QListWidget* CheckList = nullptr;
    QAbstractSpinBox* UpDown1 = nullptr;
    QLineEdit* Edit2 = nullptr;  // the length, inside UpDown1
    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button2 = nullptr;
    StrengthBar* StrengthBar1 = nullptr;  // the strength of the password in Edit1

  private:
    core::Dialogs& dialogs_;
    CommandGuard guard_;
    std::unique_ptr<crypto::TZORVEK> keygenRandom_;
    bool activated_ = false;
    bool closed_ = false;
};

}  // namespace quenzel::app
