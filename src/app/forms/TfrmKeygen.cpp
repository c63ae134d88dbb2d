#include "app/forms/TfrmKeygen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <stdexcept>

#include "app/DialogKeys.h"
#include "app/TextBridge.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "passgen/CharacterSets.h"
#include "passgen/DrawPassword.h"
#include "passgen/KeyFileWriter.h"
#include "passgen/RememberedCharset.h"
#include "random/GlobalRandom.h"
#include "settings/Settings.h"

namespace quenzel::app {

namespace {

constexpr int kClientWidth = 428;
constexpr int kClientHeight = 171;
constexpr int kArrowMinimum = 0;
constexpr int kArrowMaximum = 100;

const char* const kNotInCodePage = core::TrLater(
    "The custom character set holds a character that code page Windows-1251 cannot hold.");
const char* const kNotInCodePageNotRemembered = core::TrLater(
    "The custom character set holds a character that code page Windows-1251 cannot "
    "hold. It was not remembered.");
const char* const kNotOneLine = core::TrLater(
    "The custom character set holds a line break or a NUL character, which options.ini cannot "
    "hold. It was not remembered.");

// A free text field with arrows: the arrows step by one and stop at 0 and 100,
// while a number typed by hand is taken as it stands, whatever its size or sign.
class LengthUpDown : public QAbstractSpinBox {
  public:
    LengthUpDown(QLineEdit* edit, QWidget* parent) : QAbstractSpinBox(parent) {
        setLineEdit(edit);
        edit->setText(QString::number(passgen::kFallbackLength));
    }

    void stepBy(int steps) override {
        const int current = passgen::ParseLength(lineEdit()->text().toStdString());
        const long long next = static_cast<long long>(current) + steps;
        lineEdit()->setText(
            QString::number(std::clamp<long long>(next, kArrowMinimum, kArrowMaximum)));
    }

    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }

  protected:
    StepEnabled stepEnabled() const override {
        const int current = passgen::ParseLength(lineEdit()->text().toStdString());
        StepEnabled enabled = StepNone;
        if (current < kArrowMaximum) {
            enabled |= StepUpEnabled;
        }
        if (current > kArrowMinimum) {
            enabled |= StepDownEnabled;
        }
        return enabled;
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

// The UTF-8 copy on the way is key material too.
QString PasswordText(const core::SecretText& password) {
    std::string utf8 = core::Cp1251ToUtf8(password.Text());
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    core::SecureZero(utf8.data(), utf8.size());
    return text;
}

}  // namespace

TfrmKeygen::TfrmKeygen(core::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), guard_(dialogs) {
    setObjectName(QStringLiteral("frmKeygen"));
    setWindowTitle(QString::fromUtf8(core::Tr("Random password generator")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    CheckList = new QListWidget(this);
    CheckList->setObjectName(QStringLiteral("CheckList"));
    CheckList->setAccessibleName(QString::fromUtf8(core::Tr("Character sets")));
    for (const auto& set : passgen::CharacterSets()) {
        auto* item = new QListWidgetItem(
            QString::fromUtf8(core::Tr(std::string(set.caption).c_str())), CheckList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Three columns, filled top to bottom: two rows each.
    CheckList->setFlow(QListView::TopToBottom);
    CheckList->setWrapping(true);
    CheckList->setMovement(QListView::Static);
    CheckList->setResizeMode(QListView::Fixed);
    CheckList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int rowHeight = CheckList->sizeHintForRow(0) + 2;
    const int frame = 2 * CheckList->frameWidth();

    Edit2 = new QLineEdit;
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setAccessibleName(QString::fromUtf8(core::Tr("Password length")));
    auto* upDown = new LengthUpDown(Edit2, this);
    upDown->setObjectName(QStringLiteral("UpDown1"));
    upDown->setFixedWidth(72);
    UpDown1 = upDown;
    CheckBox1 = new QCheckBox(QString::fromUtf8(core::Tr("Custom character set")), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setAccessibleName(CheckBox1->text());  // the box the check box's text stands for
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Translators: the generator's buttons: draw a password, write it to a key file, close.
    Button1 = PlainButton(core::Tr("Generate"), "Button1", this);
    Button3 = PlainButton(core::Tr("Create key"), "Button3", this);
    Button2 = PlainButton(core::Tr("Close"), "Button2", this);

    // The list on top, then three rows; the height they leave is shared evenly
    // between the four gaps (rows 1, 3, 5 and 7), so no empty band stays below.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    grid->addWidget(CheckList, 0, 0, 1, 3);
    auto* lengthLabel = new QLabel(QString::fromUtf8(core::Tr("Password length:")), this);
    lengthLabel->setBuddy(UpDown1);  // the spin box, which the keyboard reaches
    grid->addWidget(lengthLabel, 2, 0);
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(UpDown1);
    lengthRow->addStretch();
    grid->addLayout(lengthRow, 2, 1);
    grid->addWidget(CheckBox1, 4, 0);
    grid->addWidget(Edit3, 4, 1);
    auto* passwordLabel = new QLabel(QString::fromUtf8(core::Tr("Password:")), this);
    passwordLabel->setBuddy(Edit1);
    grid->addWidget(passwordLabel, 6, 0);
    grid->addWidget(Edit1, 6, 1);
    StrengthBar1 = new StrengthBar(this);
    grid->addWidget(StrengthBar1, 7, 1);
    grid->addWidget(Button1, 2, 2);
    grid->addWidget(Button3, 4, 2);
    grid->addWidget(Button2, 6, 2);
    grid->setColumnStretch(1, 1);
    for (const int gap : {1, 3, 5, 7}) {
        grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), gap, 0);
        grid->setRowStretch(gap, 1);
    }

    const int listWidth = kClientWidth - 16;
    // A column wraps only when the next row would pass its end; two rows leave room to spare.
    CheckList->setFixedSize(listWidth, 2 * rowHeight + frame + 2);
    CheckList->setGridSize(QSize((listWidth - frame) / 3, rowHeight));
    setFixedSize(kClientWidth, kClientHeight);

    // The spin box, not its inner entry (which hands its focus to the spin box):
    // chained from the entry, the length fell to the end of the chain.
    setTabOrder(CheckList, UpDown1);
    setTabOrder(UpDown1, CheckBox1);
    setTabOrder(CheckBox1, Edit3);
    setTabOrder(Edit3, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, Button2);

    connect(Button1, &QPushButton::clicked, this, &TfrmKeygen::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmKeygen::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmKeygen::Button2Click);
    connect(Edit1, &QLineEdit::textChanged, StrengthBar1, &StrengthBar::ShowFor);
}

TfrmKeygen::~TfrmKeygen() = default;

void TfrmKeygen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Seeding waits for the first showing: a dialog that is built but never shown
    // neither draws nor touches the remembered set.
    if (!activated_) {
        // The rows were measured before the list had its size: lay the columns out
        // again now that it has.
        CheckList->doItemsLayout();
        FormActivate();
    }
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmKeygen::FormActivate() {
    activated_ = true;
    keygenRandom_ = random::SeedKeygenRandom();
    Edit3->setText(FromCodePage(passgen::ReadRememberedCharset(settings::Settings::InAppFolder())));
    Edit3->setCursorPosition(0);  // the start of a long set, not its end
}

std::optional<core::SecretText> TfrmKeygen::DrawPassword() {
    passgen::SetTicks ticks{};
    for (int i = 0; i < CheckList->count(); ++i) {
        ticks[static_cast<size_t>(i)] = CheckList->item(i)->checkState() == Qt::Checked;
    }
    const bool useCustom = CheckBox1->isChecked();
    std::string custom;
    if (useCustom) {
        auto bytes = ToCodePage(Edit3->text());
        if (!bytes) {
            dialogs_.ShowNotice(core::Tr(kNotInCodePage), core::NoticeKind::Warning);
            return std::nullopt;
        }
        custom = std::move(*bytes);
    }
    const std::string charset = passgen::BuildCharset(ticks, useCustom, custom);
    const int length = passgen::ParseLength(Edit2->text().toStdString());
    if (!keygenRandom_) {
        return std::nullopt;
    }
    return passgen::DrawPassword(*keygenRandom_, charset, length);
}

void TfrmKeygen::Button1Click() {
    guard_.Run([this] {
        if (auto password = DrawPassword()) {
            Edit1->setText(PasswordText(*password));
            Edit1->setCursorPosition(0);
        }
    });
}

void TfrmKeygen::Button3Click() {
    guard_.Run([this] {
        const auto password = DrawPassword();
        if (!password) {
            return;
        }
        const auto path = dialogs_.PickSaveFile(core::Tr("Select where to save secret key"),
                                                "*.txt|*.txt", "", "txt");
        if (!path) {
            return;
        }
        passgen::WriteKeyFile(*path, *password);
    });
}

void TfrmKeygen::Button2Click() {
    reject();
}

void TfrmKeygen::done(int result) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}

// The dialog closes even when the set cannot be remembered: staying open would
// not make options.ini writable, and the error box has said what went wrong.
void TfrmKeygen::FormClose() {
    keygenRandom_.reset();
    if (!activated_) {
        return;
    }
    guard_.Run([this] {
        const auto charset = ToCodePage(Edit3->text());
        if (!charset) {
            dialogs_.ShowNotice(core::Tr(kNotInCodePageNotRemembered), core::NoticeKind::Warning);
            return;
        }
        if (!settings::FitsOneSettingsLine(*charset)) {
            dialogs_.ShowNotice(core::Tr(kNotOneLine), core::NoticeKind::Warning);
            return;
        }
        auto settings = settings::Settings::InAppFolder();
        passgen::RememberCharset(settings, *charset);
    });
}

void TfrmKeygen::keyPressEvent(QKeyEvent* event) {
    if (!PressFocusedButtonOnEnter(*this, event)) {
        QDialog::keyPressEvent(event);
    }
}

}  // namespace quenzel::app
