/*
 * Runs the main window through its named actions and widgets and checks the menus, the log, the
 * status panels, the progress bars and what the commands do to real files in a temporary folder.
 * Each test gets a new window whose questions, notices and file choices go to FakeDialogs, with
 * answers queued in advance. Ciphering runs off the UI thread, but trigger() returns only when the
 * work has ended, with events handled in between. Whatever should happen during a command
 * therefore has to be arranged before trigger(), as a timer or as a handler on the log's
 * textChanged signal. Most tests put the key straight into PasswordKey() instead of going through
 * the password dialog.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <QAction>
#include <QCoreApplication>
#include <QFileSystemModel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "app/forms/TForm2.h"
#include "key/Key.h"
#include "random/GlobalRandom.h"
#include "support/FakeDialogs.h"
#include "support/Holder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// The window is built but not shown; tests that depend on layout, frame or visibility show it
// themselves.
class MainWindowTest : public ::testing::Test {
  protected:
    // Applies the menu rule to the page in front, so that MenusEnabled() has a defined state from
    // the start.
    void SetUp() override { form.PageControl1Change(); }

    // A wrong name is reported by name here, before the caller uses the null pointer.
    QAction* Action(const char* name) {
        auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // Empty parts are skipped, so a cleared log gives an empty list and not one empty line.
    QStringList LogLines() const {
        return form.EncryptionPage1->Memo->toPlainText().split(QLatin1Char('\n'),
                                                               Qt::SkipEmptyParts);
    }
    // The order is File, Password, Ciphering, Safe Delete, Checkout, Password Safe, Help. The
    // expected rows in the tests are written in the same order.
    std::vector<bool> MenusEnabled() const {
        std::vector<bool> state;
        for (QMenu* m : {form.MenuFile, form.MenuPassword, form.MenuCiphering, form.MenuSafeDelete,
                         form.MenuCheckout, form.MenuPasswordSafe, form.MenuHelp}) {
            state.push_back(m->menuAction()->isEnabled());
        }
        return state;
    }

    // Declared before the form, which is built with it and must not outlive it.
    FakeDialogs dialogs;
    TForm2 form{dialogs};
    TempDir dir;
};

// Strips the "hh:mm:ss >  " stamp, checking its form.
QString Unstamped(const QString& line) {
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d >  "));
    EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    // Eight characters of time, a space, the > and two spaces make 12.
    return line.mid(12);
}

TEST_F(MainWindowTest, StartState) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quenzel"));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // not resizable
    EXPECT_EQ(form.width(), 501);
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Encryption"));
    EXPECT_EQ(form.PageControl1->tabText(1), QStringLiteral("Password Safe"));
    EXPECT_EQ(form.PageControl1->tabText(2), QStringLiteral("About"));
    EXPECT_EQ(form.SafePage1->PageControl2->currentIndex(), 0);
    EXPECT_EQ(form.SafePage1->PageControl2->tabText(0), QStringLiteral("Main"));
    EXPECT_EQ(form.SafePage1->PageControl2->tabText(1), QStringLiteral("Additional"));
    // With the encryption page in front, only the Password Safe menu is off.
    EXPECT_EQ(MenusEnabled(), (std::vector<bool>{true, true, true, true, true, false, true}));
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("0/0"));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Waiting"));
    EXPECT_EQ(form.StatusPanel0->width(), 60);
    EXPECT_EQ(form.StatusPanel1->width(), 200);
    EXPECT_EQ(form.EncryptionPage1->ProgressBar1->maximum(), 1);
    EXPECT_EQ(form.EncryptionPage1->ProgressBar1->value(), 0);
    EXPECT_EQ(form.EncryptionPage1->ProgressBar2->maximum(), 100);
    EXPECT_EQ(form.EncryptionPage1->ProgressBar2->value(), 0);
    EXPECT_TRUE(form.EncryptionPage1->Memo->toPlainText().isEmpty());
    EXPECT_TRUE(form.EncryptionPage1->Memo->isReadOnly());
    EXPECT_EQ(form.SafePage1->DateTimePicker1->displayFormat(), QStringLiteral("MM.dd.yyyy HH:mm"));
    EXPECT_EQ(form.SafePage1->ListBox->count(), 0);
    // The boxes are numbered from 1, so index 0 is not looked at.
    for (int n = 1; n <= 11; ++n) {
        EXPECT_NE(form.SafePage1->Edit[n], nullptr) << n;
    }
}

// A count wider than the panel (a batch of 10,000 files) widens it rather than
// showing cut off, as another number.
TEST_F(MainWindowTest, ACountWiderThanItsPanelIsShownWhole) {
    // The panel starts 60 pixels wide, as StartState checks, and has to grow to the width of the
    // text in its own font.
    form.Feedback().SetCounterText("10000/10000");
    EXPECT_GE(form.StatusPanel0->width(),
              form.StatusPanel0->fontMetrics().horizontalAdvance(QStringLiteral("10000/10000")));
}

TEST_F(MainWindowTest, OpensCentredOnTheScreen) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    EXPECT_TRUE(screen.contains(frame));
    // The window is placed before its frame is known: off by the frame, no more.
    const QPoint offset = frame.center() - screen.center();
    // Without a frame both differences are 0, and the two centres must then coincide.
    EXPECT_LE(std::abs(offset.x()), frame.width() - form.width());
    EXPECT_LE(std::abs(offset.y()), frame.height() - form.height());
}

// On a work area smaller than the window, the window stays within it, fixed and
// without a maximise button, and the pages scroll with the menu and the status
// bar in view; where the window fits, it keeps its designed size and the pages
// their exact layout.
TEST_F(MainWindowTest, FitsAWorkAreaSmallerThanTheWindow) {
    // Shown first, because the size of the frame is known only then.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* scroll = qobject_cast<QScrollArea*>(form.centralWidget());
    ASSERT_NE(scroll, nullptr);
    const QSize frame = form.frameGeometry().size() - form.size();
    // The current height is taken as the designed one, so this has to be read before the first
    // FitTo().
    const QSize designed(501, form.height());
    const QSize pages = form.PageControl1->size();
    struct Case {
        QSize room;
        bool fits;
    };
    // The last room is exactly the window plus its frame, the smallest in which it still fits.
    const Case cases[] = {
        {QSize(1920, 1080), true},
        {QSize(800, 480), false},
        {QSize(420, 300), false},
        {designed + frame, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room.height());
        form.FitTo(c.room);
        // The new sizes reach the layout and the scroll bars through the event loop.
        QCoreApplication::processEvents();
        const int scrollBar = form.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &form);
        // A window that does not fit gets wider by the vertical scroll bar, so that the bar does
        // not cover the page, and is then cut to the room. With no frame and a bar of 14 pixels,
        // 800 by 480 gives 515 by 480, and 420 by 300 gives 420 by 300.
        EXPECT_EQ(form.size(),
                  (c.fits ? designed : designed + QSize(scrollBar, 0)).boundedTo(c.room - frame));
        // Only a room narrower than the page and the vertical bar together needs sideways
        // scrolling: 420 does, 800 does not.
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(),
                  c.room.width() - frame.width() < 501 + scrollBar && !c.fits);
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
        EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(form.PageControl1->size(), pages);  // never squeezed
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), !c.fits);
        EXPECT_TRUE(form.rect().contains(form.statusBar()->geometry()));
        EXPECT_TRUE(form.rect().contains(form.menuBar()->geometry()));
        // The toolbar at the bottom of the page can be scrolled into view.
        scroll->ensureWidgetVisible(form.EncryptionPage1->ToolBar1);
        QCoreApplication::processEvents();
        // Mapped to the viewport, the toolbar's place tells which part of it can be seen now.
        const QRect bar(form.EncryptionPage1->ToolBar1->mapTo(scroll->viewport(), QPoint(0, 0)),
                        form.EncryptionPage1->ToolBar1->size());
        const QRect view = scroll->viewport()->rect();
        EXPECT_GE(bar.top(), view.top());
        EXPECT_LE(bar.bottom(), view.bottom());
        // In a narrow room the toolbar can be wider than the view, so there it only has to show in
        // part; its full height was checked above.
        EXPECT_TRUE(c.fits ? view.contains(bar) : view.intersects(bar));
    }
}

TEST_F(MainWindowTest, MenuRuleFollowsTheChosenPage) {
    // File, Password, Ciphering, Safe Delete, Checkout, Password Safe, ?
    const std::vector<std::vector<bool>> expected = {
        {true, true, true, true, true, false, true},
        {true, true, false, false, false, true, true},
        {true, false, false, false, false, false, true},
    };
    // Each step is a real change of page, as setting the page already in front would signal
    // nothing. With the return to page 0 below, every switch between two pages happens once.
    for (int page : {1, 2, 0, 2, 1}) {
        form.PageControl1->setCurrentIndex(page);  // as the user's choice of tab
        EXPECT_EQ(MenusEnabled(), expected[page]) << "page " << page;
    }
    // "About" from the menu shows the page but keeps the menus as they were.
    form.PageControl1->setCurrentIndex(0);
    Action("About1")->trigger();
    EXPECT_EQ(form.PageControl1->currentIndex(), 2);
    // The page in front is now 2, but the menus still follow row 0, so this way to the page must
    // not apply the rule.
    EXPECT_EQ(MenusEnabled(), expected[0]);
}

TEST_F(MainWindowTest, MenusAndToolbarsInOrder) {
    auto captions = [](QWidget* owner) {
        QStringList list;
        for (QAction* a : owner->actions()) {
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return list;
    };
    // A toolbar button shows its action's icon text; the menu, the action's text.
    auto buttons = [](QToolBar* bar) {
        QStringList list;
        for (QAction* a : bar->actions()) {
            list << (a->isSeparator() ? QStringLiteral("-") : a->iconText());
        }
        return list;
    };
    // The ampersand marks the underlined letter, so moving one to another letter fails here as
    // well.
    EXPECT_EQ(captions(form.menuBar()),
              QStringList({"&File", "&Password", "&Ciphering", "Safe &Delete", "Check&out",
                           "Password &Safe", "&?"}));
    EXPECT_EQ(captions(form.MenuFile), QStringList({"E&xit"}));
    EXPECT_EQ(captions(form.MenuPassword),
              QStringList({"&Submit", "&Reset", "-", "&Generate random"}));
    EXPECT_EQ(captions(form.MenuCiphering),
              QStringList({"&Encipher selected", "&Decipher selected", "-", "E&ncipher file...",
                           "De&cipher file...", "-", "&Pen drives and USB disks"}));
    EXPECT_EQ(captions(form.DriveMenus1->pens), QStringList({"&Encipher", "&Decipher"}));
    EXPECT_EQ(captions(form.MenuSafeDelete),
              QStringList({"Wipe selected &directory", "Wipe single &file..."}));
    EXPECT_EQ(captions(form.MenuCheckout),
              QStringList({"Check &encipher file...", "Check &decipher file..."}));
    EXPECT_EQ(
        captions(form.MenuPasswordSafe),
        QStringList({"&Open safe", "Save and &close", "-", "&Pack safe", "-", "&DeleteContainer",
                     "-", "&Import...", "&Export...", "-", "&Health report..."}));
    EXPECT_EQ(captions(form.MenuHelp), QStringList({"&About"}));
    EXPECT_EQ(buttons(form.EncryptionPage1->ToolBar1),
              QStringList({"Set password", "Reset password", "-", "Encipher", "Decipher", "-",
                           "Check encipher", "Check decipher"}));
    // The empty entry is an action that shows no text; a separator would read "-".
    EXPECT_EQ(buttons(form.SafePage1->ToolBar2),
              QStringList({"Open safe", "", "Close safe", "Add record", "-", "Delete record", "-",
                           "Change record", "-", "New password"}));
    // Every toolbar button fits the fixed width: none hides behind an overflow arrow.
    form.show();
    for (QToolBar* bar : {form.EncryptionPage1->ToolBar1, form.SafePage1->ToolBar2}) {
        // Buttons on a page that is not in front do not count as visible, so each toolbar's page
        // is brought forward first.
        form.PageControl1->setCurrentIndex(bar == form.EncryptionPage1->ToolBar1 ? 0 : 1);
        QCoreApplication::processEvents();
        for (QAction* a : bar->actions()) {
            QWidget* button = bar->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            // A toolbar hides the buttons it has no room for, so visibility tells whether
            // everything fits.
            EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
        }
    }
}

// All four commands check for the password before they ask for a file, which is why no picker is
// opened.
TEST_F(MainWindowTest, SingleFileCommandsNeedAPassword) {
    for (const char* name :
         {"Encipherfile1", "Decipherfile1", "CheckFile1", "Checkdecipherfile1"}) {
        Action(name)->trigger();
    }
    ASSERT_EQ(dialogs.notices.size(), 4u);
    EXPECT_EQ(dialogs.notices[0],
              (std::pair<std::string, uint8_t>{"Please, enter password before operation.", 1}));
    EXPECT_TRUE(dialogs.pickers.empty());
}

TEST_F(MainWindowTest, PickedFileIsEncipheredWithLogAndStatus) {
    key::SetKeyFrom(form.PasswordKey(), "pw");
    const std::string path = dir.Path("letter.txt");
    WriteFile(path, std::string("Dear reader"));
    // One answer for enciphering and one for the check further down.
    dialogs.pickAnswers = {path, path};
    Action("Encipherfile1")->trigger();
    // The text has 11 bytes, and enciphering adds 12 to a file.
    EXPECT_EQ(ReadFile(path).size(), 11u + 12u);
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Unstamped(lines[0]), QString::fromStdString("File " + path + " enciphering started"));
    EXPECT_EQ(Unstamped(lines[1]),
              QString::fromStdString("File " + path + " enciphering completed"));
    // The counter belongs to batches; a single file leaves it at 0/0.
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("0/0"));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Done"));
    // The bar runs over the 11 bytes of the plain file, not the 23 that end up on disk.
    EXPECT_EQ(form.EncryptionPage1->ProgressBar2->maximum(), 11);
    EXPECT_EQ(form.EncryptionPage1->ProgressBar2->value(), 11);

    // The check commands open in the selected folder.
    form.SelectFolder(QString::fromStdString(dir.Path()));
    Action("Checkdecipherfile1")->trigger();
    EXPECT_EQ(dialogs.pickers.back().startFolder, dir.Path());
    EXPECT_EQ(Unstamped(LogLines().back()),
              QString::fromStdString(path + " can be deciphered with current password."));

    // Reset: the commands ask for a password again.
    Action("Reset1")->trigger();
    Action("Encipherfile1")->trigger();
    // No answer is left for a picker and none is needed: without a key the command stops at the
    // notice.
    EXPECT_EQ(dialogs.notices.size(), 1u);
}

// Nothing to do (an empty file, an empty folder) leaves an empty bar, never a
// busy indicator, and a bar the command does not drive keeps what it showed.
TEST_F(MainWindowTest, NothingToDoLeavesEmptyStillBars) {
    auto emptyAndStill = [](const QProgressBar* bar) {
        // A bar whose minimum and maximum are both 0 is drawn by Qt as a busy indicator, so an
        // empty bar needs a range above its minimum.
        return bar->maximum() > bar->minimum() && bar->value() == bar->minimum();
    };
    key::SetKeyFrom(form.PasswordKey(), "pw");
    WriteFile(dir.Path("empty.txt"), std::string());
    WriteFile(dir.Path("abc.txt"), std::string("abc"));
    std::filesystem::create_directory(dir.Path("nothing"));

    dialogs.pickAnswers = {dir.Path("empty.txt"), dir.Path("abc.txt")};
    Action("Encipherfile1")->trigger();
    EXPECT_TRUE(emptyAndStill(form.EncryptionPage1->ProgressBar1));
    EXPECT_TRUE(emptyAndStill(form.EncryptionPage1->ProgressBar2));

    // abc.txt fills ProgressBar1 to 3 of 3, so the check after the empty folder can tell a kept
    // value from a reset one.
    Action("Encipherfile1")->trigger();
    form.SelectFolder(QString::fromStdString(dir.Path("nothing")));
    Action("Encipherselected1")->trigger();
    // The empty folder sets only the batch's bar anew. No file was worked on, so the other still
    // shows the 3 bytes of abc.txt.
    EXPECT_TRUE(emptyAndStill(form.EncryptionPage1->ProgressBar2));
    EXPECT_EQ(form.EncryptionPage1->ProgressBar1->maximum(), 3);
    EXPECT_EQ(form.EncryptionPage1->ProgressBar1->value(), 3);
}

TEST_F(MainWindowTest, LinesLoggedWithinOneSecondKeepOrderAndStamp) {
    // The clock can pass to the next second between the two lines; that attempt proves nothing and
    // is repeated, up to three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        form.EncryptionPage1->Memo->clear();
        form.Feedback().LogLine("first");
        form.Feedback().LogLine("second");
        const QStringList lines = LogLines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(Unstamped(lines[0]), QStringLiteral("first"));
        EXPECT_EQ(Unstamped(lines[1]), QStringLiteral("second"));
        // The first eight characters are the time, hh:mm:ss.
        if (lines[0].left(8) == lines[1].left(8)) {
            return;
        }
    }
    FAIL() << "two lines logged at once never shared a time stamp";
}

// A name's line break or escape sequence shows escaped, as on the terminal:
// one line of the log stays one line.
TEST_F(MainWindowTest, ControlCharactersOfALogLineAreShownEscaped) {
    form.EncryptionPage1->Memo->clear();
    form.Feedback().LogLine("Starting enciphering of: /w/two\nlines\x1b[31m");
    const QStringList lines = LogLines();
    // LogLines() splits at line breaks, so an unescaped one would give two entries.
    ASSERT_EQ(lines.size(), 1);
    // The line break becomes the two characters \n, and the escape byte 0x1b becomes \x1b.
    EXPECT_EQ(Unstamped(lines[0]),
              QStringLiteral("Starting enciphering of: /w/two\\nlines\\x1b[31m"));
}

TEST_F(MainWindowTest, ErrorShowsTheErrorBoxAndTheWindowGoesOn) {
    key::SetKeyFrom(form.PasswordKey(), "pw");
    const std::string missing = dir.Path("gone.txt");
    // The picker returns a path with no file behind it, so the failure comes from opening it.
    dialogs.pickAnswers = {missing};
    Action("Encipherfile1")->trigger();
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].second, 2);
    EXPECT_NE(dialogs.notices[0].first.find(missing), std::string::npos);

    // After the error the same window has to carry out another command as usual.
    const std::string present = dir.Path("here.txt");
    WriteFile(present, std::string("x"));
    dialogs.pickAnswers = {present};
    Action("CheckFile1")->trigger();
    EXPECT_EQ(Unstamped(LogLines().back()),
              QString::fromStdString(present + " can be enciphered with current password."));
    // A command that failed must also free the runner, or the next one would be refused as busy.
    EXPECT_FALSE(form.Runner().Busy());
}

// A second command while one runs is refused; closing the window asks whether
// to stop it, and No lets it run on.
TEST_F(MainWindowTest, OneCommandAtATime) {
    key::SetKeyFrom(form.PasswordKey(), "pw");
    const std::string big = dir.Path("big.bin");
    // 3 << 20 bytes are 3 MiB, meant to keep the command at work while the timer's three calls are
    // made.
    WriteFile(big, RandomBytes(3 << 20));
    dialogs.pickAnswers = {big};
    // Starts as true, so a false at the end can only come from close().
    bool closed = true;
    // Queued before trigger(), so it fires in the event loop that runs while the file is
    // enciphered.
    QTimer::singleShot(0, &form, [&] {
        Action("Decipherfile1")->trigger();
        Action("Reset1")->trigger();
        // No answer is queued for the question, and that counts as No here.
        closed = form.close();
    });
    Action("Encipherfile1")->trigger();
    // One notice for the second cipher command and one for Reset.
    ASSERT_EQ(dialogs.notices.size(), 2u);
    for (const auto& notice : dialogs.notices) {
        EXPECT_EQ(notice.first, kBusyNotice);
    }
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{kStopQuestion});
    EXPECT_FALSE(closed);
    // The only picker is the first command's: the refused one did not get as far as asking for a
    // file.
    EXPECT_EQ(dialogs.pickers.size(), 1u);
    // The refused Reset left the key in place.
    EXPECT_TRUE(form.PasswordKey().has_value());
    // The command ran to its end: the whole file plus the 12 added bytes.
    EXPECT_EQ(ReadFile(big).size(), (3u << 20) + 12);
}

// A batch works off the UI thread: the window handles its events meanwhile.
// Escape, and closing the window, ask whether to stop; on Yes the batch stops
// after the files in flight and says so, every file whole, and closing goes on.
TEST_F(MainWindowTest, LongBatchKeepsTheWindowAliveAndCanBeStopped) {
    key::SetKeyFrom(form.PasswordKey(), "pw");
    const std::string folder = dir.Path("many");
    std::filesystem::create_directories(folder);
    // Enough files of 20,000 bytes that the stop comes in the middle of the batch; with too few,
    // the check below that not all were completed would fail.
    constexpr int kFiles = 400;
    WriteNumberedFiles(folder, kFiles, 20000);
    form.SelectFolder(QString::fromStdString(folder));
    bool closedAfterwards = false;
    // The exit question is reached only when closing really goes ahead, so it serves as the sign
    // of that.
    form.SetExitQuestion([&] {
        closedAfterwards = true;
        return true;
    });
    std::map<std::string, uintmax_t> sizes;  // as the previous run left them
    for (int i = 0; i < kFiles; ++i) {
        sizes[folder + "/f" + std::to_string(i)] = 20000;
    }

    // The first round enciphers and is stopped with Escape. The second deciphers the mixed folder
    // this leaves behind and is stopped by closing the window.
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "escape");
        dialogs.questions.clear();
        dialogs.confirmAnswers = {true};
        const QString word =
            byClosing ? QStringLiteral("deciphering") : QStringLiteral("enciphering");
        int eventsWhileBusy = 0;
        bool asked = false;
        // The window's own events: each log line is shown while the batch still runs.
        const auto connection =
            QObject::connect(form.EncryptionPage1->Memo, &QPlainTextEdit::textChanged, &form, [&] {
                // Lines that arrive once the runner is free do not show that the window was alive
                // during the batch.
                if (!form.Runner().Busy()) {
                    return;
                }
                ++eventsWhileBusy;
                // Stopping waits for the first completed file, which ensures that the count of
                // completed files is above 0.
                if (!asked && form.EncryptionPage1->Memo->toPlainText().contains(
                                  QStringLiteral("Completed ") + word)) {
                    // Set before the key or the close is handled, as more log lines may arrive
                    // during that and must not ask again.
                    asked = true;
                    if (byClosing) {
                        form.close();
                    } else {
                        QTest::keyClick(&form, Qt::Key_Escape);
                    }
                }
            });
        Action(byClosing ? "Decipherselected1" : "Encipherselected1")->trigger();
        // The handler refers to variables of this round and must not be called once they are gone.
        QObject::disconnect(connection);
        EXPECT_EQ(dialogs.questions, std::vector<std::string>{kStopQuestion});
        EXPECT_GT(eventsWhileBusy, 2);
        const QStringList lines = LogLines();
        // The stop is the last thing logged, so no file is reported after it.
        EXPECT_EQ(Unstamped(lines.back()), word + QStringLiteral(" stopped"));
        EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Stopped"));
        int completed = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = folder + "/f" + std::to_string(i);
            const QString line =
                QString::fromStdString("Completed " + word.toStdString() + " of: " + path);
            const bool reported = std::any_of(
                lines.begin(), lines.end(), [&](const QString& l) { return Unstamped(l) == line; });
            const auto size = std::filesystem::file_size(path);
            // A reported file has its new size, 20012 after enciphering or 20000 after
            // deciphering; any other keeps the size of the round before. Another size would mean a
            // file cut off halfway.
            EXPECT_EQ(size, reported ? (byClosing ? 20000u : 20012u) : sizes[path]) << path;
            sizes[path] = size;
            completed += reported ? 1 : 0;
        }
        // Both bounds together show that the batch was stopped midway, neither before its first
        // file nor after its last.
        EXPECT_GT(completed, 0);
        EXPECT_LT(completed, kFiles);
        // Closing goes on through the event loop after the command has returned, so it has not
        // happened at this point and is done once events have been handled.
        EXPECT_FALSE(closedAfterwards);
        QTest::qWait(0);
        EXPECT_EQ(closedAfterwards, byClosing);
    }
}

TEST_F(MainWindowTest, FolderCommandsWorkOnTheSelectedFolder) {
    WriteFile(dir.Path("a.txt"), std::string("alpha"));
    form.SelectFolder(QString::fromStdString(dir.Path()));
    EXPECT_EQ(form.SelectedFolder(), dir.Path());
    Action("Encipherselected1")->trigger();
    ASSERT_EQ(dialogs.notices.size(), 1u);  // no password yet
    EXPECT_TRUE(form.EncryptionPage1->Memo->toPlainText().isEmpty());

    key::SetKeyFrom(form.PasswordKey(), "pw");
    Action("Encipherselected1")->trigger();
    QStringList lines = LogLines();
    // Files found, file started, file completed, batch completed.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(Unstamped(lines[0]), QString::fromStdString("Found 1 files in " + dir.Path()));
    EXPECT_EQ(Unstamped(lines[3]), QStringLiteral("enciphering completed"));
    // A batch does count its files, unlike a single-file command.
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("1/1"));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Done"));
    EXPECT_EQ(form.EncryptionPage1->ProgressBar2->value(),
              form.EncryptionPage1->ProgressBar2->maximum());

    // A marker text, so that clearing the panel can be told from leaving it alone.
    form.StatusPanel1->setText(QStringLiteral("before"));
    // Check decipher sets no status texts of its own; what the last command left
    // there is no longer true and goes.
    Action("ToolButton8")->trigger();
    EXPECT_EQ(form.StatusPanel1->text(), QString());
    // Index 2 counts from this command's first line: a folder command starts the log anew.
    EXPECT_EQ(
        Unstamped(LogLines()[2]),
        QString::fromStdString(dir.Path("a.txt") + " can be deciphered with current password."));
    Action("Decipherselected1")->trigger();
    // The 12 added bytes are gone again, which leaves the 5 of "alpha".
    EXPECT_EQ(ReadFile(dir.Path("a.txt")).size(), 5u);
}

// The window's key may change while a batch runs (here from the window's own
// event loop, as the batch's first line arrives): the batch goes on under the
// key it started with, so every file deciphers under that password.
TEST_F(MainWindowTest, BatchKeepsTheKeyItStartedWith) {
    const std::string folder = dir.Path("keyed");
    std::filesystem::create_directories(folder);
    constexpr int kFiles = 40;
    WriteNumberedFiles(folder, kFiles, 5000);
    form.SelectFolder(QString::fromStdString(folder));
    // The batch has to work with this key to the end, whatever the window holds later.
    key::SetKeyFrom(form.PasswordKey(), "started");
    bool changed = false;
    const auto connection =
        QObject::connect(form.EncryptionPage1->Memo, &QPlainTextEdit::textChanged, &form, [&] {
            // Changes the key once only, and at a moment when files are certainly still to come.
            if (!changed && form.Runner().Busy() &&
                form.EncryptionPage1->Memo->toPlainText().contains(
                    QStringLiteral("Starting enciphering"))) {
                changed = true;
                // Set directly, because the password commands are refused while a batch runs.
                form.PasswordKey() = key::DeriveKey("changed meanwhile");
            }
        });
    Action("Encipherselected1")->trigger();
    QObject::disconnect(connection);
    // Without this the test would also pass if the key had never been changed.
    ASSERT_TRUE(changed);

    // Back to the first password: a file enciphered under the other key would not come out as it
    // was.
    key::SetKeyFrom(form.PasswordKey(), "started");
    Action("Decipherselected1")->trigger();
    for (int i = 0; i < kFiles; ++i) {
        // The contents of file i are made again from the seed i, so nothing has to be kept.
        // WriteNumberedFiles has to use the same seeds.
        EXPECT_EQ(ReadFile(folder + "/f" + std::to_string(i)),
                  RandomBytes(5000, static_cast<uint32_t>(i)))
            << i;
    }
}

TEST_F(MainWindowTest, SafeDeleteMenuWipesAfterAskingAndWithoutAPassword) {
    // Wiping draws on the global random source, which this fixture does not set up, so the test
    // seeds it here and frees it at the end.
    random::SeedGlobalRandom();
    // Keeps the settings and temporary files of the wipe inside the test's own folder.
    const ScopedEnv home("QUENZEL_HOME", dir.Path("home"));
    const ScopedEnv temp("TMPDIR", dir.Path());
    const std::string folder = dir.Path("old");
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/a.txt", std::string("alpha"));
    WriteFile(dir.Path("single"), std::string("s"));
    form.SelectFolder(QString::fromStdString(folder));

    // No to the first question, Yes to the second.
    dialogs.confirmAnswers = {false, true};
    Action("Erasedirectory1")->trigger();
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.txt"));
    Action("Erasedirectory1")->trigger();
    // Both runs ask the same question, which names the folder in full.
    EXPECT_EQ(dialogs.questions, (std::vector<std::string>(2, "Really wipe " + folder + "?")));
    // The folder itself goes, not only the files in it.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(Unstamped(LogLines().back()), QStringLiteral("Wipe completed"));
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("1/1"));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Done"));

    dialogs.pickAnswers = {dir.Path("single")};
    dialogs.confirmAnswers = {true};
    Action("Wipefile1")->trigger();
    EXPECT_FALSE(std::filesystem::exists(dir.Path("single")));
    // No password was set in this test, and no notice asked for one.
    EXPECT_TRUE(dialogs.notices.empty());
    random::FreeGlobalRandom();
}

// An editor holding the file open without a lock: the error box names it, and
// the file is as it was.
TEST_F(MainWindowTest, WipeSingleFileRefusesAFileAnotherProgramHoldsOpen) {
    random::SeedGlobalRandom();
    const ScopedEnv home("QUENZEL_HOME", dir.Path("home"));
    const ScopedEnv temp("TMPDIR", dir.Path());
    const std::string path = dir.Path("open.txt");
    WriteFile(path, std::string("draft"));
    {
        // The holder lives for this block only: the file is open throughout the attempt and
        // released before it is read back.
        Holder editor(path, false);
        dialogs.pickAnswers = {path};
        dialogs.confirmAnswers = {true};
        Action("Wipefile1")->trigger();
    }
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].first,
              "Cannot open \"" + path + "\": it is in use by another program");
    // The refusal comes as an error, although the wipe had been confirmed.
    EXPECT_EQ(dialogs.notices[0].second, 2);
    EXPECT_EQ(ReadFile(path), Bytes({'d', 'r', 'a', 'f', 't'}));
    random::FreeGlobalRandom();
}

// The list shows what a batch would work on: regular, non-hidden files.
TEST_F(MainWindowTest, FileListShowsRegularFilesOnly) {
    // One entry of each kind: only a.txt belongs in the list, while the hidden file, the link, the
    // folder and the pipe must be left out.
    WriteFile(dir.Path("a.txt"), std::string("alpha"));
    WriteFile(dir.Path(".hidden"), std::string("h"));
    std::filesystem::create_symlink(dir.Path("a.txt"), dir.Path("link-to-a"));
    std::filesystem::create_directory(dir.Path("sub"));
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    auto* model = qobject_cast<QFileSystemModel*>(form.EncryptionPage1->FileListBox->model());
    ASSERT_NE(model, nullptr);
    // Announced from the loading thread through the event loop: not missed below.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    form.SelectFolder(QString::fromStdString(dir.Path()));
    // Every batch of the folder's entries is in once the folder has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Other folders may be announced too, so the test looks for this path and not for the
        // first signal.
        return std::any_of(loaded.begin(), loaded.end(), [&](const QList<QVariant>& arguments) {
            return arguments.at(0).toString() == QString::fromStdString(dir.Path());
        });
    }));
    QStringList names;
    // The model covers the whole file system; only the rows under the list's root are what the
    // user sees.
    for (int row = 0; row < model->rowCount(form.EncryptionPage1->FileListBox->rootIndex());
         ++row) {
        names << model->index(row, 0, form.EncryptionPage1->FileListBox->rootIndex())
                     .data()
                     .toString();
    }
    EXPECT_EQ(names, QStringList{QStringLiteral("a.txt")});
}

TEST_F(MainWindowTest, DriveMenusListTheDriveSourceAndProcessTheRoot) {
    WriteFile(dir.Path("photo.jpg"), std::string("jpeg"));
    const std::string root = dir.Path() + "/";
    // The source stands in for the machine's real drives: the first is a folder that can be
    // processed, the second is there for its name only.
    form.DriveMenus1->SetSource([&] { return std::vector<std::string>{root, "/media/a&b/"}; });
    form.DriveMenus1->Rebuild();
    ASSERT_EQ(form.DriveMenus1->pense->actions().size(), 2);
    ASSERT_EQ(form.DriveMenus1->pensd->actions().size(), 2);
    EXPECT_EQ(form.DriveMenus1->pense->actions()[0]->text(), QString::fromStdString(root));
    // A single ampersand would be taken as the mark of an underlined letter, so it is doubled to
    // be shown.
    EXPECT_EQ(form.DriveMenus1->pensd->actions()[1]->text(), QStringLiteral("/media/a&&b/"));

    key::SetKeyFrom(form.PasswordKey(), "pw");
    form.DriveMenus1->pense->actions()[0]->trigger();
    const QStringList lines = LogLines();
    // The drive has a slash at its end, but the log names the folder without it.
    EXPECT_EQ(Unstamped(lines[0]), QString::fromStdString("Found 1 files in " + dir.Path()));
    EXPECT_EQ(Unstamped(lines[1]),
              QString::fromStdString("Starting enciphering of: " + dir.Path("photo.jpg")));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Done"));
    form.DriveMenus1->pensd->actions()[0]->trigger();
    // Deciphering through the other menu brings back the 4 bytes of "jpeg".
    EXPECT_EQ(ReadFile(dir.Path("photo.jpg")).size(), 4u);

    // With no drives left, Rebuild() must also remove the old entries.
    form.DriveMenus1->SetSource([] { return std::vector<std::string>{}; });
    form.DriveMenus1->Rebuild();
    EXPECT_TRUE(form.DriveMenus1->pense->actions().isEmpty());
    EXPECT_TRUE(form.DriveMenus1->pensd->actions().isEmpty());
}

// A real mount, where the machine allows one (CI runs as root).
TEST_F(MainWindowTest, DriveMenusFollowTheMountTable) {
    int rebuilds = 0;
    form.DriveMenus1->SetSource([&] {
        // Counts how often the menus ask for the drives. The test never calls Rebuild() itself, so
        // a higher count comes from the mount table being watched.
        ++rebuilds;
        return std::vector<std::string>{};
    });
    const std::string point = dir.Path("mnt");
    std::filesystem::create_directory(point);
    // Mounting needs privileges, so without them the test is skipped and not failed.
    if (mount("quenzel-test", point.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return rebuilds >= 1; }, 3000));
    // One mount may cause more than one rebuild, so the unmount is measured against the count
    // reached so far, not against a fixed number.
    const int afterMount = rebuilds;
    // The folder must be unmounted before the temporary folder around it can be removed.
    umount(point.c_str());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rebuilds > afterMount; }, 3000));
}

}  // namespace
}  // namespace quenzel::app
