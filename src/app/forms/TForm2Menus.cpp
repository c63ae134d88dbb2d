#include <QMenuBar>
#include <QSignalBlocker>

#include "app/forms/PageToolBar.h"
#include "app/forms/TForm2.h"
#include "safe/SafeCommands.h"

namespace quenzel::app {

QAction* TForm2::AddItem(QMenu* menu, const QString& caption, const char* name,
                         void (TForm2::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (handler) {
        connect(action, &QAction::triggered, this, handler);
    }
    return action;
}

// Every command is one QAction: a menu item, a toolbar button, or both. Where
// the toolbar's caption differs from the menu's, the button shows its icon text.
// Every title and item has an accelerator, unique within its menu.
void TForm2::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [bar](const QString& title, const char* name) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    MenuFile = menu(QStringLiteral("&File"), "File1");
    AddItem(MenuFile, QStringLiteral("E&xit"), "Exit1", &TForm2::Exit1Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    MenuPassword = menu(QStringLiteral("&Password"), "Password1");
    AddItem(MenuPassword, QStringLiteral("&Submit"), "Submit1", &TForm2::SetPass)
        ->setIconText(QStringLiteral("Set password"));
    AddItem(MenuPassword, QStringLiteral("&Reset"), "Reset1", &TForm2::ToolButton2Click)
        ->setIconText(QStringLiteral("Reset password"));
    MenuPassword->addSeparator();
    AddItem(MenuPassword, QStringLiteral("&Generate random"), "Generaterandom1",
            &TForm2::Generaterandom1Click);

    MenuCiphering = menu(QStringLiteral("&Ciphering"), "Ciphering1");
    AddItem(MenuCiphering, QStringLiteral("&Encipher selected"), "Encipherselected1")
        ->setIconText(QStringLiteral("Encipher"));
    AddItem(MenuCiphering, QStringLiteral("&Decipher selected"), "Decipherselected1")
        ->setIconText(QStringLiteral("Decipher"));
    MenuCiphering->addSeparator();
    AddItem(MenuCiphering, QStringLiteral("E&ncipher file..."), "Encipherfile1");
    AddItem(MenuCiphering, QStringLiteral("De&cipher file..."), "Decipherfile1");
    MenuCiphering->addSeparator();
    DriveMenus1 = new DriveMenus(
        MenuCiphering, [this](const std::string& root) { RunFolder(encipher::kEncipher, root); },
        [this](const std::string& root) { RunFolder(encipher::kDecipher, root); });

    MenuSafeDelete = menu(QStringLiteral("Safe &Delete"), "SafeDelete1");
    AddItem(MenuSafeDelete, QStringLiteral("Wipe selected &directory"), "Erasedirectory1",
            &TForm2::Erasedirectory1Click);
    AddItem(MenuSafeDelete, QStringLiteral("Wipe single &file..."), "Wipefile1",
            &TForm2::Wipefile1Click);

    MenuCheckout = menu(QStringLiteral("Check&out"), "Checkout1");
    AddItem(MenuCheckout, QStringLiteral("Check &encipher file..."), "CheckFile1");
    AddItem(MenuCheckout, QStringLiteral("Check &decipher file..."), "Checkdecipherfile1");

    // The safe page's actions: "Open safe" and "Save and close" are its toolbar buttons.
    MenuPasswordSafe = menu(QStringLiteral("Password &Safe"), "PasswordSafe1");
    SafePage1->ToolButton9->setText(QStringLiteral("&Open safe"));
    MenuPasswordSafe->addAction(SafePage1->ToolButton9);
    SafePage1->ToolButton11->setIconText(SafePage1->ToolButton11->iconText());
    SafePage1->ToolButton11->setText(QStringLiteral("Save and &close"));
    MenuPasswordSafe->addAction(SafePage1->ToolButton11);
    MenuPasswordSafe->addSeparator();
    MenuPasswordSafe->addAction(SafePage1->Packsafe1);
    MenuPasswordSafe->addSeparator();
    MenuPasswordSafe->addAction(SafePage1->DeleteContainer1);
    MenuPasswordSafe->addSeparator();
    MenuPasswordSafe->addAction(SafePage1->ImportCsv1);
    MenuPasswordSafe->addAction(SafePage1->ExportCsv1);
    MenuPasswordSafe->addSeparator();
    MenuPasswordSafe->addAction(SafePage1->HealthReport1);

    MenuHelp = menu(QStringLiteral("&?"), "Help1");
    MenuHelp->setAccessibleDescription(QStringLiteral("Help"));
    AddItem(MenuHelp, QStringLiteral("&About"), "About1", &TForm2::About1Click);

    // A popup menu has no name of its own for a screen reader: its title's.
    for (QMenu* m : bar->findChildren<QMenu*>()) {
        m->setAccessibleName(m->title().remove(QLatin1Char('&')));
    }
}

// The folder commands' buttons: the menu's actions where the menu has them.
void TForm2::BuildToolBar1() {
    QToolBar* bar = EncryptionPage1->ToolBar1;
    bar->setAccessibleName(QStringLiteral("Encryption commands"));
    auto item = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    auto button = [bar](const QString& caption, const char* name) {
        bar->addAction(caption)->setObjectName(QString::fromLatin1(name));
    };
    bar->addAction(item("Submit1"));
    bar->addAction(item("Reset1"));
    bar->addSeparator();
    bar->addAction(item("Encipherselected1"));
    bar->addAction(item("Decipherselected1"));
    bar->addSeparator();
    button(QStringLiteral("Check encipher"), "ToolButton7");
    button(QStringLiteral("Check decipher"), "ToolButton8");
    MakeCompact(bar);
}

// The transform commands' actions, wherever menu or toolbar shows them: each is
// one operation on one target.
void TForm2::ConnectTransforms() {
    using encipher::kCheckDecipher, encipher::kCheckEncipher, encipher::kDecipher,
        encipher::kEncipher;
    struct Command {
        const char* action;
        encipher::Operation operation;
        Target target;
    };
    static constexpr Command kCommands[] = {
        {"Encipherselected1", kEncipher, Target::SelectedFolder},
        {"Decipherselected1", kDecipher, Target::SelectedFolder},
        {"ToolButton7", kCheckEncipher, Target::SelectedFolder},
        {"ToolButton8", kCheckDecipher, Target::SelectedFolder},
        {"Encipherfile1", kEncipher, Target::PickedFile},
        {"Decipherfile1", kDecipher, Target::PickedFile},
        {"CheckFile1", kCheckEncipher, Target::PickedFile},
        {"Checkdecipherfile1", kCheckDecipher, Target::PickedFile},
    };
    for (const Command& command : kCommands) {
        connect(findChild<QAction*>(QString::fromLatin1(command.action)), &QAction::triggered, this,
                [this, command] { RunTransform(command.operation, command.target); });
    }
}

void TForm2::PageControl1Change() {
    struct Rule {
        bool password, ciphering, safeDelete, checkout, passwordSafe;
    };
    static constexpr Rule kRules[] = {
        {true, true, true, true, false},      // "Encryption"
        {true, false, false, false, true},    // "Password Safe"
        {false, false, false, false, false},  // "About"
    };
    const int page = PageControl1->currentIndex();
    if (page < 0 || page > 2) {
        return;
    }
    const Rule& rule = kRules[page];
    MenuPassword->menuAction()->setEnabled(rule.password);
    MenuCiphering->menuAction()->setEnabled(rule.ciphering);
    MenuSafeDelete->menuAction()->setEnabled(rule.safeDelete);
    MenuCheckout->menuAction()->setEnabled(rule.checkout);
    MenuPasswordSafe->menuAction()->setEnabled(rule.passwordSafe);
}

// Shows the page from code: the menus keep the state of the page shown before.
void TForm2::About1Click() {
    const QSignalBlocker quiet(PageControl1);
    PageControl1->setCurrentIndex(2);
}

}  // namespace quenzel::app
