#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "app/forms/PageFocus.h"
#include "app/forms/TForm2.h"
#include "app/forms/TfrmKeygen.h"
#include "random/GlobalRandom.h"
#include "support/FakeDialogs.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// The focus stays where the user is, and shows there.
class FocusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        random::SeedGlobalRandom();
        form.SelectFolder(QString::fromStdString(home.Path()));  // empty: its file list too
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void TearDown() override { random::FreeGlobalRandom(); }
    static bool FocusComesTo(QWidget* widget) {
        return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; });
    }
    QWidget* PageButton(int index) const {
        return form.findChild<QToolButton*>(QStringLiteral("PageButton%1").arg(index));
    }

    TempDir home;
    FakeDialogs dialogs;
    TForm2 form{dialogs};
    std::optional<ScopedEnv> homeEnv;
};

// At start, on every page shown and after a dialog, the focus is on a control
// of the shown page, its first one when it was on none; the scroll area is never
// a stop of its own.
TEST_F(FocusTest, TheFocusStartsOnTheShownPageAndFollowsIt) {
    EXPECT_TRUE(FocusComesTo(form.EncryptionPage1->DriveComboBox1));
    EXPECT_EQ(form.findChild<QScrollArea*>(QStringLiteral("ScrollBox1"))->focusPolicy(),
              Qt::NoFocus);

    struct Case {
        const char* what;
        std::function<void()> act;
        QWidget* focusAfter;
    };
    auto* about = form.findChild<QAction*>(QStringLiteral("About1"));
    const Case cases[] = {
        {"Ctrl+Tab to the safe",
         [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier); },
         PageButton(0)},
        {"Ctrl+Tab to the About page, which has no control",
         [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier); },
         form.PageControl1->tabBar()},
        {"Ctrl+Tab on the page tabs, which keep the focus",
         [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier); },
         form.PageControl1->tabBar()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_TRUE(FocusComesTo(c.focusAfter)) << QApplication::focusWidget();
    }

    // A dialog opened from a menu gives the focus back to the control the user was on.
    form.PageControl1->setCurrentIndex(0);
    form.EncryptionPage1->DirectoryListBox->setFocus();
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    form.findChild<QAction*>(QStringLiteral("Generaterandom1"))->trigger();
    form.activateWindow();
    EXPECT_TRUE(FocusComesTo(form.EncryptionPage1->DirectoryListBox));

    // "About" from the menu hides the control that had the focus.
    about->trigger();
    EXPECT_TRUE(FocusComesTo(form.PageControl1->tabBar()));
}

// On a screen too low for the window the pages scroll: a page shown with
// Ctrl+Tab brings its focused control into view, whatever the other page's offset.
TEST_F(FocusTest, APageShownScrollsItsFocusedControlIntoView) {
    form.FitTo(QSize(800, 300));
    auto* scroll = form.findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    QWidget* bottom = form.EncryptionPage1->ToolBar1->widgetForAction(
        form.findChild<QAction*>(QStringLiteral("ToolButton8")));
    bottom->setFocus(Qt::TabFocusReason);
    scroll->ensureWidgetVisible(bottom);
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    QTest::keyClick(bottom, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(FocusComesTo(PageButton(0)));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QRect shown(PageButton(0)->mapTo(scroll->viewport(), QPoint(0, 0)),
                          PageButton(0)->size());
        return scroll->viewport()->rect().contains(shown);
    }));
}

// Log lines never take the focus from the control the user is on.
TEST_F(FocusTest, LogLinesLeaveTheFocusAlone) {
    ASSERT_TRUE(FocusComesTo(form.EncryptionPage1->DriveComboBox1));
    form.Feedback().LogLine("a line");
    QTest::qWait(0);
    EXPECT_EQ(QApplication::focusWidget(), form.EncryptionPage1->DriveComboBox1);
}

// Lists and the log show a ring while they have the focus, empty or not.
TEST_F(FocusTest, ListsAndTheLogShowAFocusRing) {
    auto ringOn = [](QWidget* widget) {
        for (auto* ring : widget->window()->findChildren<QFocusFrame*>()) {
            if (ring->widget() == widget && ring->isVisible()) {
                return true;
            }
        }
        return false;
    };
    QWidget* elsewhere = form.EncryptionPage1->DriveComboBox1;
    for (QWidget* widget :
         std::vector<QWidget*>{form.EncryptionPage1->FileListBox, form.EncryptionPage1->Memo,
                               form.EncryptionPage1->DirectoryListBox}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(FocusComesTo(widget));
        EXPECT_TRUE(ringOn(widget));
        elsewhere->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(FocusComesTo(elsewhere));
        EXPECT_FALSE(ringOn(widget));
    }
}

// The generator's Tab order runs as the dialog reads: the sets, the length,
// the custom set, the password, then the buttons.
TEST_F(FocusTest, TheGeneratorsTabOrderFollowsItsLayout) {
    TfrmKeygen keygen(dialogs);
    std::vector<QWidget*> order;
    QWidget* widget = keygen.CheckList;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() &&
            keygen.isAncestorOf(widget)) {
            order.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != keygen.CheckList && order.size() < 20);
    EXPECT_EQ(order, (std::vector<QWidget*>{keygen.CheckList, keygen.UpDown1, keygen.CheckBox1,
                                            keygen.Edit3, keygen.Edit1, keygen.Button1,
                                            keygen.Button3, keygen.Button2}));
}

}  // namespace
}  // namespace quenzel::app
