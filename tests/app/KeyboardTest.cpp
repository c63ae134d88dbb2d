#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "app/forms/TForm2.h"
#include "key/Key.h"
#include "random/GlobalRandom.h"
#include "safe/SafeCommands.h"
#include "support/FakeDialogs.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        tempEnv.emplace("TMPDIR", home.Path());
        random::SeedGlobalRandom();
    }
    void TearDown() override { random::FreeGlobalRandom(); }

    // Presses key on whatever has the keyboard: an open menu, else the focus.
    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::activePopupWidget();
        if (!target) {
            target = QApplication::focusWidget();
        }
        if (!target) {
            target = QApplication::activeWindow();
        }
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    // Tab (or Shift+Tab) until the focus reaches target; false when it never does.
    static bool TabTo(QWidget* target, bool backwards = false) {
        for (int step = 0; step < 40; ++step) {
            if (QApplication::focusWidget() == target) {
                return true;
            }
            QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return QApplication::focusWidget() == target;
    }
    // A window system hands the keyboard back to the window once a menu closes;
    // offscreen, the window asks for it.
    void BackFromTheMenu() {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    QWidget* Button(QToolBar* bar, const char* action) {
        return bar->widgetForAction(form.findChild<QAction*>(QString::fromLatin1(action)));
    }

    TempDir home;
    TempDir dir;
    FakeDialogs dialogs;
    TForm2 form{dialogs};
    std::optional<ScopedEnv> homeEnv, tempEnv;
};

// Every menu title and item, the record list's context menu included, has an
// underlined letter of its own within its menu.
TEST_F(KeyboardTest, EveryMenuTitleAndItemHasAnAcceleratorOfItsOwn) {
    std::function<void(QWidget*, const QString&)> check = [&](QWidget* menu, const QString& path) {
        QString letters;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            const QString text = action->text();
            const QKeySequence mnemonic = QKeySequence::mnemonic(text);
            EXPECT_FALSE(mnemonic.isEmpty()) << (path + " / " + text).toStdString();
            const QString letter = mnemonic.toString().right(1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << (path + " / " + text).toStdString();
            letters += letter;
            if (QMenu* sub = action->menu()) {
                check(sub, path + " / " + text);
            }
        }
    };
    check(form.menuBar(), QStringLiteral("menu bar"));
    check(form.SafePage1->ListBox, QStringLiteral("record list's context menu"));
    EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("Exit1"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// Alt+F opens the File menu; Tab reaches "Check encipher" of the selected
// folder and Enter runs it; Ctrl+Tab shows the safe, Alt+S then O opens it, a
// title typed in and Enter on "Add record" adds the record; Ctrl+Q ends.
TEST_F(KeyboardTest, TheWindowIsDrivenFromTheKeyboardAlone) {
    WriteFile(dir.Path("a.txt"), std::string("alpha"));
    form.SelectFolder(QString::fromStdString(dir.Path()));
    key::SetKeyFrom(form.PasswordKey(), "pw");
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    Press(Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activePopupWidget() == form.MenuFile; }));
    Press(Qt::Key_Escape);
    Press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    BackFromTheMenu();

    QWidget* check = Button(form.EncryptionPage1->ToolBar1, "ToolButton7");
    ASSERT_TRUE(TabTo(check));
    Press(Qt::Key_Return);
    EXPECT_TRUE(form.EncryptionPage1->Memo->toPlainText().contains(
        QString::fromStdString(dir.Path("a.txt") + " can be enciphered with current password.")));

    Press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(form.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(form.MenuPasswordSafe->menuAction()->isEnabled());
    dialogs.confirmAnswers = {true};  // "Create empty safe now?"
    Press(Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::activePopupWidget() == form.MenuPasswordSafe; }));
    Press(Qt::Key_O);
    ASSERT_TRUE(form.SafePage1->HeldSafe().has_value());
    BackFromTheMenu();

    ASSERT_TRUE(TabTo(form.SafePage1->Edit[1]));
    QTest::keyClicks(form.SafePage1->Edit[1], QStringLiteral("Bank"));
    // Backwards: the notes boxes before the toolbar are not in the way.
    ASSERT_TRUE(TabTo(Button(form.SafePage1->ToolBar2, "ToolButton12"), true));
    Press(Qt::Key_Return);
    ASSERT_EQ(form.SafePage1->ListBox->count(), 1);
    EXPECT_EQ(form.SafePage1->ListBox->item(0)->text(), QStringLiteral("Bank"));

    bool asked = false;
    form.SetExitQuestion([&] {
        asked = true;
        return true;
    });
    Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace quenzel::app
