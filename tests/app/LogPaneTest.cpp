#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <string>

#include "app/forms/TForm2.h"
#include "support/FakeDialogs.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// The log as the user reads it in the shown window: whatever the length of the
// lines, no sideways scrolling, and the newest line is seen from its start.
class LogPaneTest : public ::testing::Test {
  protected:
    void Show() {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // The newest line is in view from its start, and no line is wider than the pane.
    void ExpectNewestLineSeenFromItsStart(bool wraps) const {
        QPlainTextEdit* log = form.EncryptionPage1->Memo;
        EXPECT_FALSE(log->horizontalScrollBar()->isVisible());
        EXPECT_EQ(log->horizontalScrollBar()->value(), 0);
        EXPECT_TRUE(log->verticalScrollBar()->isVisible());
        const QRect start = log->cursorRect(QTextCursor(log->document()->lastBlock()));
        EXPECT_GE(start.top(), 0);
        EXPECT_LE(start.bottom(), log->viewport()->height());
        EXPECT_LE(start.left(), 10);
        const QTextBlock newest = log->document()->lastBlock();
        ASSERT_NE(newest.layout(), nullptr);
        EXPECT_LE(newest.layout()->boundingRect().width(), log->viewport()->width());
        if (wraps) {
            EXPECT_GT(newest.layout()->lineCount(), 1);
        }
    }

    FakeDialogs dialogs;
    TForm2 form{dialogs};
};

TEST_F(LogPaneTest, LongLinesWrapAndTheNewestLineIsSeenFromItsStart) {
    const std::string longPath = "/home/user/" + std::string(400, 'x') + "/file.bin";
    const std::string wordy(3000, 'w');  // one line taller than the pane
    struct Case {
        const char* what;
        int lines;
        std::string text;
    };
    const Case cases[] = {
        {"short lines", 60, "Starting enciphering of: /tmp/a"},
        {"paths without blanks, wider than the pane", 40, "Starting enciphering of: " + longPath},
        {"a line taller than the pane", 3, wordy},
    };
    Show();
    QPlainTextEdit* log = form.EncryptionPage1->Memo;
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        for (int i = 0; i < c.lines; ++i) {
            form.Feedback().LogLine(c.text);
        }
        QCoreApplication::processEvents();
        ExpectNewestLineSeenFromItsStart(c.text.size() > 200);
    }
}

// The start-up action logs before the window is shown, into a pane that has no
// size yet.
TEST_F(LogPaneTest, LinesLoggedBeforeTheWindowIsShownEndInView) {
    for (int i = 0; i < 30; ++i) {
        form.Feedback().LogLine("Completed enciphering of: /tmp/" + std::string(150, 'a'));
    }
    Show();
    QCoreApplication::processEvents();
    ExpectNewestLineSeenFromItsStart(true);
}

}  // namespace
}  // namespace quenzel::app
