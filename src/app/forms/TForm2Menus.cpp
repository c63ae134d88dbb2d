#include <QMenuBar>
#include <QSignalBlocker>

#include "app/forms/PageToolBar.h"
#include "app/forms/TForm2.h"
#include "core/Translate.h"
#include "safe/SafeCommands.h"

namespace quenzel::app {

QAction* TForm2::AddItem(QMenu* menu, const char* caption, const char* name,
                         void (TForm2::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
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
    auto menu = [bar](const char* title, const char* name) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    // Translators: the main menu's titles; each needs its own & letter.
    MenuFile = menu(core::Tr("&File"), "File1");
    // Translators: menu entries; & marks the letter, unique within the menu.
    AddItem(MenuFile, core::Tr("E&xit"), "Exit1", &TForm2::Exit1Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    MenuPassword = menu(core::Tr("&Password"), "Password1");
    // Translators: the entry sets the password typed in the dialog it opens.
    AddItem(MenuPassword, core::Tr("&Submit"), "Submit1", &TForm2::SetPass)
        // Translators: a toolbar button; the toolbar has little room.
        ->setIconText(QString::fromUtf8(core::Tr("Set password")));
    AddItem(MenuPassword, core::Tr("&Reset"), "Reset1", &TForm2::ToolButton2Click)
        ->setIconText(QString::fromUtf8(core::Tr("Reset password")));
    MenuPassword->addSeparator();
    // Translators: opens the random password generator.
    AddItem(MenuPassword, core::Tr("&Generate random"), "Generaterandom1",
            &TForm2::Generaterandom1Click);

    MenuCiphering = menu(core::Tr("&Ciphering"), "Ciphering1");
    // Translators: works on the selected folder and the folders below it.
    AddItem(MenuCiphering, core::Tr("&Encipher selected"), "Encipherselected1")
        ->setIconText(QString::fromUtf8(core::Tr("Encipher")));
    AddItem(MenuCiphering, core::Tr("&Decipher selected"), "Decipherselected1")
        ->setIconText(QString::fromUtf8(core::Tr("Decipher")));
    MenuCiphering->addSeparator();
    AddItem(MenuCiphering, core::Tr("E&ncipher file..."), "Encipherfile1");
    AddItem(MenuCiphering, core::Tr("De&cipher file..."), "Decipherfile1");
    MenuCiphering->addSeparator();
    DriveMenus1 = new DriveMenus(
        MenuCiphering, [this](const std::string& root) { RunFolder(encipher::kEncipher, root); },
        [this](const std::string& root) { RunFolder(encipher::kDecipher, root); });

    MenuSafeDelete = menu(core::Tr("Safe &Delete"), "SafeDelete1");
    AddItem(MenuSafeDelete, core::Tr("Wipe selected &directory"), "Erasedirectory1",
            &TForm2::Erasedirectory1Click);
    AddItem(MenuSafeDelete, core::Tr("Wipe single &file..."), "Wipefile1", &TForm2::Wipefile1Click);

    MenuCheckout = menu(core::Tr("Check&out"), "Checkout1");
    // Translators: tells whether the picked file can be enciphered (deciphered) with the password.
    AddItem(MenuCheckout, core::Tr("Check &encipher file..."), "CheckFile1");
    AddItem(MenuCheckout, core::Tr("Check &decipher file..."), "Checkdecipherfile1");

    // The safe page's actions: "Open safe" and "Save and close" are its toolbar buttons.
    MenuPasswordSafe = menu(core::Tr("Password &Safe"), "PasswordSafe1");
    // The buttons keep their short captions; the menu names the safe.
    SafePage1->ToolButton9->setIconText(SafePage1->ToolButton9->iconText());
    SafePage1->ToolButton9->setText(QString::fromUtf8(core::Tr("&Open safe")));
    MenuPasswordSafe->addAction(SafePage1->ToolButton9);
    SafePage1->ToolButton11->setIconText(SafePage1->ToolButton11->iconText());
    SafePage1->ToolButton11->setText(QString::fromUtf8(core::Tr("Save and &close")));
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

    MenuHelp = menu("&?", "Help1");
    MenuHelp->setAccessibleDescription(QString::fromUtf8(core::Tr("Help")));
    AddItem(MenuHelp, core::Tr("&About"), "About1", &TForm2::About1Click);

    // A popup menu has no name of its own for a screen reader: its title's.
    for (QMenu* m : bar->findChildren<QMenu*>()) {
        m->setAccessibleName(m->title().remove(QLatin1Char('&')));
    }
}

// The folder commands' buttons: the menu's actions where the menu has them.
void TForm2::BuildToolBar1() {
    QToolBar* bar = EncryptionPage1->ToolBar1;
    bar->setAccessibleName(QString::fromUtf8(core::Tr("Encryption commands")));
    auto item = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    auto button = [bar](const char* caption, const char* name) {
        bar->addAction(QString::fromUtf8(caption))->setObjectName(QString::fromLatin1(name));
    };
    bar->addAction(item("Submit1"));
    bar->addAction(item("Reset1"));
    bar->addSeparator();
    bar->addAction(item("Encipherselected1"));
    bar->addAction(item("Decipherselected1"));
    bar->addSeparator();
    // Translators: toolbar buttons; the toolbar has little room.
    button(core::Tr("Check encipher"), "ToolButton7");
    button(core::Tr("Check decipher"), "ToolButton8");
    MakeCompact(bar);
    WrapWhenCramped(bar, 2);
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
