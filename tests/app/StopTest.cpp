/*
 * Checks what a stop does to running commands and what they report afterwards. The first test runs
 * a folder command in a real window and lets Escape open the real question box while the batch
 * works. The BatchStopTest cases need no window: they call the commands directly and throw
 * EInterrupted from the feedback's onPump hook, which fixes the moment of the stop. They then
 * compare the log, the counters and the bars with what is really on disk.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/QtDialogs.h"
#include "app/forms/TForm2.h"
#include "core/Errors.h"
#include "encipher/FolderBatch.h"
#include "encipher/FolderCommands.h"
#include "encipher/SingleFileCommands.h"
#include "key/Key.h"
#include "random/GlobalRandom.h"
#include "support/FakeDialogs.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "wipe/WipeCommands.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;
namespace fs = std::filesystem;

// The real yes/no box, counted.
class CountingDialogs : public QtDialogs {
  public:
    // Recorded before the box opens, because the base call does not return until the box is
    // closed.
    bool Confirm(const std::string& question) override {
        questions.push_back(question);
        return QtDialogs::Confirm(question);
    }
    std::vector<std::string> questions;
};

// Ignores case, so "Stopped" in a status line is found as well as "stopped" in a closing line.
bool AnyLineHas(const QString& log, const QString& word) {
    return log.contains(word, Qt::CaseInsensitive);
}

// Escape asks whether to stop; nobody answers, and the batch ends meanwhile: the
// question closes itself, nothing is stopped and nothing says so.
TEST(StopTest, TheStopQuestionClosesItselfWhenTheCommandEnds) {
    TempDir dir;
    CountingDialogs dialogs;
    TForm2 form{dialogs};
    // Done in a second step, since the form needs the dialogs for its construction and the dialogs
    // need the form as their owner.
    dialogs.SetOwner(&form);
    form.show();
    const std::string folder = dir.Path("files");
    fs::create_directories(folder);
    constexpr int kFiles = 40;
    // Enough files for the batch to be still at work when the first log line appears and the
    // question is opened.
    WriteNumberedFiles(folder, kFiles, 20000);
    form.SelectFolder(QString::fromStdString(folder));
    // Sets the key directly, so the command has no password dialog to open.
    key::SetKeyFrom(form.PasswordKey(), "pw");

    bool asked = false;
    const auto connection =
        QObject::connect(form.EncryptionPage1->Memo, &QPlainTextEdit::textChanged, &form, [&] {
            if (!asked && form.Runner().Working()) {
                // Set before the key is sent: the batch goes on logging while the question is
                // open, which calls this handler again, and a second Escape would spoil the count
                // of one question.
                asked = true;
                QTest::keyClick(&form, Qt::Key_Escape);
            }
        });
    // Were the box left open after the work ended, it would wait for ever: it is
    // answered No here, and the test fails.
    bool leftOpen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // An open box is fine while the batch works; only one that outlives the work counts as
        // left over.
        if (box && !form.Runner().Working()) {
            leftOpen = true;
            box->done(QMessageBox::No);
        }
    });
    watch.start(10);
    // Returns only when the batch has ended, so the watch can be stopped and the results read
    // straight afterwards.
    form.findChild<QAction*>(QStringLiteral("Encipherselected1"))->trigger();
    watch.stop();
    // The handler refers to local variables of this test, so it is cut off once the run is over.
    QObject::disconnect(connection);

    // If the question was never opened, the checks below would prove nothing.
    ASSERT_TRUE(asked);
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{kStopQuestion});
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const QString log = form.EncryptionPage1->Memo->toPlainText();
    EXPECT_TRUE(log.endsWith(QStringLiteral("enciphering completed"))) << log.toStdString();
    EXPECT_FALSE(AnyLineHas(log, QStringLiteral("stopped")));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Done"));
    for (int i = 0; i < kFiles; ++i) {
        // Each file of 20000 bytes has grown by 12, so the open question held up none of them.
        EXPECT_EQ(fs::file_size(folder + "/f" + std::to_string(i)), 20012u) << i;
    }
}

// The window's folder commands as they run, in place: a stop asked after the
// last file stopped nothing; one asked earlier says how many files were
// finished, and the bars show that, the file bar empty.
class BatchStopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No form is created in these tests, so the random source is set up here.
        random::SeedGlobalRandom();
        // The home and the temporary folder are moved into the test's own folder before a command
        // runs, so nothing is left elsewhere.
        homeEnv.emplace("QUENZEL_HOME", dir.Path("home"));
        tempEnv.emplace("TMPDIR", dir.Path());
        key::SetKeyFrom(heldKey, "pw");
    }
    void TearDown() override { random::FreeGlobalRandom(); }

    TempDir dir;
    // Held as an optional because the commands take it in that form, as they do the form's own
    // key.
    std::optional<key::Key> heldKey;
    std::optional<ScopedEnv> homeEnv, tempEnv;
};

TEST_F(BatchStopTest, StoppedOnlyWhenAFileWasLeftAndTheCountsAreLogged) {
    enum class Command { Encipher, Wipe };
    struct Case {
        Command command;
        bool atFirstPump;  // else once every file is done
        const char* completed;
        const char* stopped;
        const char* done;
    };
    constexpr int kFiles = 8;
    const Case cases[] = {
        {Command::Encipher, true, "enciphering completed", "enciphering stopped", "Done"},
        {Command::Encipher, false, "enciphering completed", "enciphering stopped", "Done"},
        {Command::Wipe, true, "Wipe completed", "Wipe stopped", "Done"},
        {Command::Wipe, false, "Wipe completed", "Wipe stopped", "Done"},
    };
    int run = 0;
    for (const Case& c : cases) {
        const bool wipe = c.command == Command::Wipe;
        SCOPED_TRACE(std::string(wipe ? "wipe" : "encipher") +
                     (c.atFirstPump ? " stopped at once" : " stopped after the last file"));
        // A fresh folder for each run, since the one before has left its files wiped or
        // enciphered.
        const std::string folder = dir.Path("run" + std::to_string(run++));
        fs::create_directories(folder);
        // Two chunks each: a file in flight can be caught in its middle.
        for (int i = 0; i < kFiles; ++i) {
            // The seed is the file's number, so the contents differ between files but are the same
            // each time the test runs.
            WriteFile(folder + "/f" + std::to_string(i),
                      RandomBytes(2u << 20, static_cast<uint32_t>(i)));
        }
        // Collected before the command, because wiped files could not be listed afterwards. The
        // paths are also the ones that appear in the log lines searched below.
        const auto order = batch::CollectFiles(folder);
        ASSERT_EQ(order.size(), static_cast<size_t>(kFiles));

        RecordingFeedback feedback;
        const std::string allDone = std::to_string(kFiles) + "/" + std::to_string(kFiles);
        feedback.onPump = [&] {
            // At the first pump the stop comes while files are still to do. Otherwise it waits for
            // the counter to read "8/8", when there is nothing left to stop.
            if (c.atFirstPump || feedback.counter == allDone) {
                throw core::EInterrupted();
            }
        };
        FakeDialogs dialogs;
        dialogs.confirmAnswers = {true};
        if (wipe) {
            wipe::RunWipeDirectoryCommand(folder, dialogs, feedback);
        } else {
            encipher::RunFolderCommand(encipher::kEncipher, heldKey, folder, dialogs, feedback);
        }

        // The log says which files were finished, and the disk has to agree for each: a finished
        // file is gone or 12 bytes longer, and the others have their full old size. A file caught
        // in its middle must therefore have been left whole.
        std::vector<bool> finished;
        for (const std::string& path : order) {
            const std::string line =
                std::string(wipe ? "Completed wiping of: " : "Completed enciphering of: ") + path;
            finished.push_back(std::find(feedback.log.begin(), feedback.log.end(), line) !=
                               feedback.log.end());
            if (wipe) {
                EXPECT_EQ(fs::exists(path), !finished.back()) << path;
            } else {
                EXPECT_EQ(fs::file_size(path), finished.back() ? (2u << 20) + 12 : 2u << 20)
                    << path;
            }
        }
        const int count = static_cast<int>(std::count(finished.begin(), finished.end(), true));
        // Caught at once, some files were still to do; after the last one, none.
        EXPECT_EQ(count < kFiles, c.atFirstPump);
        // The check of the last line but one needs at least two lines.
        ASSERT_GE(feedback.log.size(), 2u);
        if (count < kFiles) {
            EXPECT_EQ(feedback.log.back(), c.stopped);
            // The count comes just before the closing line. With 3 of 8 files finished, the
            // counter reads "3/8" and the total bar stands at 3.
            EXPECT_EQ(feedback.log.end()[-2], batch::StoppedCountLine(count, kFiles));
            EXPECT_EQ(feedback.status, "Stopped");
            EXPECT_EQ(feedback.counter, std::to_string(count) + "/" + std::to_string(kFiles));
            EXPECT_EQ(feedback.totalPos, count);
            EXPECT_EQ(feedback.filePos, 0);
            EXPECT_EQ(feedback.fileMax, 0);
        } else {
            EXPECT_EQ(feedback.log.back(), c.completed);
            EXPECT_EQ(feedback.status, c.done);
            EXPECT_EQ(feedback.counter, allDone);
            EXPECT_EQ(feedback.totalPos, kFiles);
            // A stop that came too late must leave no trace in the log.
            for (const std::string& line : feedback.log) {
                EXPECT_EQ(line.find("stopped"), std::string::npos) << line;
            }
        }
        // The total bar's range stays at all 8 files, stopped or not, so its position shows the
        // share that was finished.
        EXPECT_EQ(feedback.totalMax, kFiles);
    }
}

// A stop in the middle of a single file restores it: neither bar is left in
// the middle.
TEST_F(BatchStopTest, ASingleFileStoppedLeavesBothBarsEmpty) {
    const std::string path = dir.Path("big.bin");
    const auto data = RandomBytes(3u << 20, 5);
    WriteFile(path, data);
    // Pointers, so that the command can be told by its address below. Enciphering comes first: its
    // stop restores the plain file, which the second round then enciphers in full before
    // deciphering it.
    for (const auto* command : {&encipher::kEncipher, &encipher::kDecipher}) {
        RecordingFeedback feedback;
        feedback.onPump = [&] {
            // Waits until part of the file has been worked on, so there is something to undo.
            if (feedback.filePos > 0) {
                throw core::EInterrupted();
            }
        };
        FakeDialogs dialogs;
        dialogs.pickAnswers = {path};
        if (command == &encipher::kDecipher) {
            // Something to decipher: the file enciphered in full first.
            RecordingFeedback quiet;
            encipher::TransformSingleFile(encipher::kEncipher, *heldKey, path, quiet);
        }
        // Read after the preparation, so in the second round it holds the enciphered bytes, which
        // the stopped deciphering has to bring back.
        const Bytes before = ReadFile(path);
        encipher::RunSingleFileCommand(*command, heldKey, dialogs, feedback, "");
        // Without a pump there was no chance to stop, and the checks below would say nothing.
        ASSERT_GT(feedback.pumps, 0);
        EXPECT_EQ(feedback.status, "Stopped");
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(feedback.filePos, 0);
        EXPECT_EQ(feedback.fileMax, 0);
        // With a single file there is no finished part to show, so the total bar is emptied too,
        // unlike after a stopped folder.
        EXPECT_EQ(feedback.totalPos, 0);
        EXPECT_EQ(feedback.totalMax, 0);
    }
}

}  // namespace
}  // namespace quenzel::app
