#include <QMenuBar>
#include <QSignalBlocker>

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

void TForm2::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [bar](const QString& title, const char* name) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    MenuFile = menu(QStringLiteral("File"), "File1");
    AddItem(MenuFile, QStringLiteral("Exit"), "Exit1", &TForm2::Exit1Click);

    MenuPassword = menu(QStringLiteral("Password"), "Password1");
    AddItem(MenuPassword, QStringLiteral("Submit"), "Submit1", &TForm2::SetPass);
    AddItem(MenuPassword, QStringLiteral("Reset"), "Reset1", &TForm2::ToolButton2Click);
    MenuPassword->addSeparator();
    AddItem(MenuPassword, QStringLiteral("Generate random"), "Generaterandom1",
            &TForm2::Generaterandom1Click);

    MenuCiphering = menu(QStringLiteral("Ciphering"), "Ciphering1");
    AddItem(MenuCiphering, QStringLiteral("Encipher selected"), "Encipherselected1",
            &TForm2::ToolButton3Click);
    AddItem(MenuCiphering, QStringLiteral("Decipher selected"), "Decipherselected1",
            &TForm2::ToolButton4Click);
    MenuCiphering->addSeparator();
    AddItem(MenuCiphering, QStringLiteral("Encipher file..."), "Encipherfile1",
            &TForm2::Encipherfile1Click);
    AddItem(MenuCiphering, QStringLiteral("Decipher file..."), "Decipherfile1",
            &TForm2::Decipherfile1Click);
    MenuCiphering->addSeparator();
    pens = MenuCiphering->addMenu(QStringLiteral("Pen drives and USB disks"));
    pens->setObjectName(QStringLiteral("pens"));
    pense = pens->addMenu(QStringLiteral("Encipher"));
    pense->setObjectName(QStringLiteral("pense"));
    pensd = pens->addMenu(QStringLiteral("Decipher"));
    pensd->setObjectName(QStringLiteral("pensd"));

    MenuSafeDelete = menu(QStringLiteral("Safe Delete"), "SafeDelete1");
    AddItem(MenuSafeDelete, QStringLiteral("Wipe selected directory"), "Erasedirectory1",
            &TForm2::Erasedirectory1Click);
    AddItem(MenuSafeDelete, QStringLiteral("Wipe single file..."), "Wipefile1",
            &TForm2::Wipefile1Click);

    MenuCheckout = menu(QStringLiteral("Checkout"), "Checkout1");
    AddItem(MenuCheckout, QStringLiteral("Check encipher file..."), "CheckFile1",
            &TForm2::CheckFile1Click);
    AddItem(MenuCheckout, QStringLiteral("Check decipher file..."), "Checkdecipherfile1",
            &TForm2::Checkdecipherfile1Click);

    MenuPasswordSafe = menu(QStringLiteral("Password Safe"), "PasswordSafe1");
    AddItem(MenuPasswordSafe, QStringLiteral("Open safe"), "Opensafe1", &TForm2::ToolButton9Click);
    AddItem(MenuPasswordSafe, QStringLiteral("Save and close"), "Saveandclose1",
            &TForm2::ToolButton11Click);
    MenuPasswordSafe->addSeparator();
    AddItem(MenuPasswordSafe, QStringLiteral("Pack safe"), "Packsafe1", &TForm2::Packsafe1Click);
    MenuPasswordSafe->addSeparator();
    AddItem(MenuPasswordSafe, QStringLiteral("DeleteContainer"), "DeleteContainer1",
            &TForm2::DeleteContainer1Click);
    MenuPasswordSafe->addSeparator();
    QAction* importCsv = AddItem(MenuPasswordSafe, QStringLiteral("Import..."), "ImportCsv1",
                                 &TForm2::ImportCsv1Click);
    QAction* exportCsv = AddItem(MenuPasswordSafe, QStringLiteral("Export..."), "ExportCsv1",
                                 &TForm2::ExportCsv1Click);
    // Moving records in or out needs an open safe.
    auto enableTransfer = [importCsv, exportCsv] {
        importCsv->setEnabled(safe::SafeOpen());
        exportCsv->setEnabled(safe::SafeOpen());
    };
    connect(MenuPasswordSafe, &QMenu::aboutToShow, this, enableTransfer);
    enableTransfer();

    MenuHelp = menu(QStringLiteral("?"), "Help1");
    AddItem(MenuHelp, QStringLiteral("About"), "About1", &TForm2::About1Click);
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
