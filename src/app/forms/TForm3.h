#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>

#include "app/StrengthBar.h"
#include "core/Dialogs.h"
#include "core/SecretText.h"

namespace quenzel::app {

// "Cipher setup": the password typed twice, or loaded from a key file. On OK the
// text becomes Entered(), as Windows-1251 bytes; it stays empty otherwise.
class TForm3 : public QDialog {
    Q_OBJECT

  public:
    explicit TForm3(core::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm3() override;

    const core::SecretText& Entered() const { return entered_; }
    core::SecretText TakeEntered() { return std::move(entered_); }

  public slots:
    void Button1Click();  // OK
    void Button2Click();  // Cancel
    void Button3Click();  // Load..
    void ShowPassClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // Edit1KeyDown
    bool event(QEvent* event) override;                          // FormActivate
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  public:
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* ErrorLabel = nullptr;         // why OK refused an entry
    StrengthBar* StrengthBar1 = nullptr;  // the strength of the password in Edit1

  private:
    void DropLoadedKey();
    void ShowStrength();
    // Whether password may be used: a Poor one only when the user says so.
    bool UseDespiteWeakness(const std::string& password);

    core::Dialogs& dialogs_;
    bool activated_ = false;
    // A key file's bytes are the password exactly, whatever text the entries can
    // show for them, until the user edits an entry.
    std::optional<core::SecretText> loadedKey_;
    core::SecretText entered_;
};

}  // namespace quenzel::app
