/*
 * Runs a modal password dialog in which the text comes either from two matching entries or from a
 * key file whose bytes are kept beside the text shown. A loaded key takes precedence: while it is
 * held, OK hands over its bytes and neither compares nor converts the entries. The first user edit
 * in either entry drops it, and from then on the typed text counts. The strength bar follows
 * whichever source is in force. Both ways to OK pass the same question about weak passwords before
 * the result is stored and the dialog accepted.
 */
#include "app/forms/TForm3.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/DialogKeys.h"
#include "app/TextBridge.h"
#include "core/SecureZero.h"
#include "core/Translate.h"
#include "key/KeyFile.h"
#include "passgen/PasswordStrength.h"

namespace quenzel::app {

namespace {

// Hidden entries show "#" for every character.
class HashEchoStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    // QLineEdit asks its style for the masking character, so overriding this one hint is enough;
    // every other hint goes on to the base style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '#';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QPushButton* PlainButton(const char* caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Enter presses a button only when it has the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

TForm3::TForm3(core::Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form3"));
    // Translators: the title of the dialog where the password is typed.
    setWindowTitle(QString::fromUtf8(core::Tr("Cipher setup")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // Built from the style's name, the proxy gets a base of its own instead of taking over the
    // style in use. QWidget::setStyle does not take ownership, so the dialog is made the parent;
    // both entries share this one object.
    auto* echo = new HashEchoStyle(style()->name());
    echo->setParent(this);
    auto entry = [&](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyle(echo);
        edit->installEventFilter(this);
        return edit;
    };

    auto* layout = new QVBoxLayout(this);
    auto* passwordCaption = new QLabel(QString::fromUtf8(core::Tr("Password:")), this);
    layout->addWidget(passwordCaption);
    Edit1 = entry("Edit1");
    passwordCaption->setBuddy(Edit1);
    layout->addWidget(Edit1);
    StrengthBar1 = new StrengthBar(this);
    layout->addWidget(StrengthBar1);
    // Translators: the password typed a second time.
    auto* checkCaption = new QLabel(QString::fromUtf8(core::Tr("Check password:")), this);
    layout->addWidget(checkCaption);
    Edit2 = entry("Edit2");
    checkCaption->setBuddy(Edit2);
    layout->addWidget(Edit2);
    ErrorLabel = new QLabel(this);
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setWordWrap(true);
    ErrorLabel->setStyleSheet(QStringLiteral("color: #B00020;"));
    ErrorLabel->hide();
    layout->addWidget(ErrorLabel);

    auto* buttons = new QHBoxLayout;
    Button1 = PlainButton(core::Tr("OK"), "Button1", this);
    Button2 = PlainButton(core::Tr("Cancel"), "Button2", this);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    auto* extras = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QString::fromUtf8(core::Tr("Visible password")), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Translators: loads the password from a key file.
    Button3 = PlainButton(core::Tr("Load.."), "Button3", this);
    extras->addWidget(CheckBox1);
    extras->addStretch();
    extras->addWidget(Button3);
    layout->addLayout(extras);

    // Enter in an entry follows this chain as well as Tab does: from Edit1 to Edit2, then to
    // Button1.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, CheckBox1);
    setTabOrder(CheckBox1, Button3);

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm3::ShowPassClick);
    // textEdited fires for the user's changes only, textChanged also for setText. Filling the
    // entries from a key file therefore keeps the loaded key, yet still refreshes the bar.
    connect(Edit1, &QLineEdit::textEdited, this, &TForm3::DropLoadedKey);
    connect(Edit2, &QLineEdit::textEdited, this, &TForm3::DropLoadedKey);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm3::ShowStrength);
    setMinimumWidth(280);
}

TForm3::~TForm3() {
    // This may still update the strength bar, which works here because the child widgets are
    // deleted later, in the base destructor.
    DropLoadedKey();
}

// After an edit the entries must match again: changing only Edit1 after a load makes OK ask for a
// check of both fields.
void TForm3::DropLoadedKey() {
    if (loadedKey_) {
        // Reset comes first, since ShowStrength chooses its source by whether a key is held.
        loadedKey_.reset();
        ShowStrength();  // of the text now, no longer of the key file's bytes
    }
}

void TForm3::ShowStrength() {
    if (loadedKey_) {
        StrengthBar1->ShowForBytes(loadedKey_->Text());
    } else {
        StrengthBar1->ShowFor(Edit1->text());
    }
}

bool TForm3::UseDespiteWeakness(const std::string& password) {
    if (password.empty()) {
        return true;  // sets no password at all
    }
    // Only the Poor level asks; any other level passes without a dialog. The whole bits serve
    // twice, to choose the plural form and to fill in %1.
    const passgen::Strength strength = passgen::EstimateStrength(password);
    return strength.level != passgen::StrengthLevel::Poor ||
           dialogs_.Confirm(core::Fill(core::TrN("This password is weak (%1 bits). Use it anyway?",
                                                 "This password is weak (%1 bits). Use it anyway?",
                                                 static_cast<unsigned long>(strength.WholeBits())),
                                       {std::to_string(strength.WholeBits())}));
}

void TForm3::Button1Click() {
    if (loadedKey_) {
        if (!UseDespiteWeakness(loadedKey_->Text())) {
            return;
        }
        // Moving out of the optional leaves it engaged, so it is reset explicitly afterwards.
        entered_ = std::move(*loadedKey_);
        loadedKey_.reset();
        accept();
        return;
    }
    // Two empty entries match and go through as an empty password, without a question; "abc"
    // against "abd" stops here with the dialog still open.
    const QString first = Edit1->text();
    if (first != Edit2->text()) {
        dialogs_.ShowMessage(core::Tr("Please, check password in both fields"));
        return;
    }
    auto bytes = ToCodePage(first);
    if (!bytes) {
        ErrorLabel->setText(QString::fromUtf8(
            core::Tr("The password holds a character that code page Windows-1251 cannot hold. "
                     "Use other characters, or a key file.")));
        ErrorLabel->show();
        return;
    }
    if (!UseDespiteWeakness(*bytes)) {
        // A declined password is still in a plain string at this point, so its bytes are wiped
        // before returning.
        core::SecureZeroString(*bytes);
        return;
    }
    entered_ = core::SecretText(std::move(*bytes));
    accept();
}

void TForm3::Button2Click() {
    reject();
}

void TForm3::Button3Click() {
    const auto path =
        dialogs_.PickOpenFile(core::Tr("Select file with secret key"), "*.txt|*.txt", "");
    if (!path) {
        return;
    }
    core::SecretText key;
    try {
        key = key::ReadKeyFileContent(*path);
    } catch (const std::exception& e) {
        // A failed read leaves the entries and any key loaded earlier as they were.
        dialogs_.ShowNotice(e.what(), core::NoticeKind::Error);
        return;
    }
    const QString text = FromCodePage(key.Text());
    DropLoadedKey();
    // The key must be in place before the entries are filled: setText triggers ShowStrength, which
    // would otherwise rate the displayed text instead of the file's bytes.
    loadedKey_ = std::move(key);
    // The limit is only ever raised: with Qt's default of 32767, a text of 40000 characters sets
    // it to 40000, while one of 10 leaves it alone.
    for (QLineEdit* edit : {Edit1, Edit2}) {
        // The entries' default limit would cut a long key short.
        edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(text.size())));
        edit->setText(text);
    }
}

void TForm3::ShowPassClick() {
    // Only the display changes; the text and a loaded key stay as they are.
    const auto mode = CheckBox1->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    Edit1->setEchoMode(mode);
    Edit2->setEchoMode(mode);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the key before the entry does, and returning true keeps it from both the
    // entry and the dialog's own Enter handling.
    if ((watched == Edit1 || watched == Edit2) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on to the next control; it never confirms the dialog.
            // Moved by a key, the focus shows its ring as it does after Tab.
            setAttribute(Qt::WA_KeyboardFocusChange);
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the desktop, not on the main window (which may not be shown yet).
    if (const QScreen* screen = this->screen()) {
        // The frame includes the title bar, so the whole window is centred. On an available area
        // of 1920 by 1040, a frame of 300 by 200 lands at 810, 420.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool TForm3::event(QEvent* event) {
    // Activation recurs, for instance when a message box closes; only the first one moves the
    // focus, so later ones leave the user where they were.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        Edit1->setFocus();
    }
    return QDialog::event(event);
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    // Escape takes the same path as Cancel. Other keys reach QDialog only if the Enter helper has
    // not handled them.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Button2Click();
        return;
    }
    if (!PressFocusedButtonOnEnter(*this, event)) {
        QDialog::keyPressEvent(event);
    }
}

}  // namespace quenzel::app
