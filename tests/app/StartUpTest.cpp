/*
 * Drives the program's start-up from the argument list to the state of the main window. The
 * CommandLine tests take the arguments apart and check which requests are answered with text
 * before a window opens. The StartUpTest cases then pass an action, a path and a key file to
 * FormCreate on a real form with faked dialogs, and read the results from the notices, the log,
 * the status panels, the key held and the files on disk. Dialog answers have to be set before
 * FormCreate, which runs the action before it returns. FormCreate also sets up the global random
 * source, which is freed after each fixture test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/PasswordDialogAnswer.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "encipher/Crc32.h"
#include "encipher/Transform.h"
#include "key/Key.h"
#include "platform/AppFolders.h"
#include "random/GlobalRandom.h"
#include "support/FakeDialogs.h"
#include "support/RecordingFeedback.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

class StartUpTest : public ::testing::Test {
  protected:
    // Runs after the closing test too, where the source is already null, so freeing it a second
    // time has to be harmless.
    void TearDown() override { random::FreeGlobalRandom(); }

    // Skipping empty parts matters for an empty memo: a plain split would give one empty string,
    // and the isEmpty checks would fail.
    QStringList Log() const {
        return form.EncryptionPage1->Memo->toPlainText().split(QLatin1Char('\n'),
                                                               Qt::SkipEmptyParts);
    }
    // Two keys are compared by their 8-byte password tags, so a test can tell which password the
    // form took without reading the key itself.
    static std::array<uint8_t, 8> TagOf(const std::string& password) {
        return key::DeriveKey(password).PasswordTag();
    }

    // Prepares an enciphered file in place without going through the form, so nothing of this step
    // reaches the form's log or panels.
    static void Encipher(const std::string& path, const std::string& password) {
        RecordingFeedback feedback;
        encipher::TransformFile(key::DeriveKey(password), path, encipher::kEncipher, feedback);
    }

    TempDir dir;
    FakeDialogs dialogs;
    // Declared after the dialogs it is given, so it is destroyed before them.
    TForm2 form{dialogs};
};

TEST(CommandLine, ThreePositionsAtMost) {
    // Five arguments with the program's name first: the action, path and key file are taken from
    // positions 1 to 3, and "ignored" at position 4 is dropped.
    const char* full[] = {"quenzel", "ef", "/some folder", "key.txt", "ignored"};
    const auto line = CommandLine::FromArguments(5, const_cast<char**>(full));
    EXPECT_EQ(line.action, "ef");
    EXPECT_EQ(line.path, "/some folder");
    EXPECT_EQ(line.keyFile, "key.txt");
    // Positions that are not given stay empty strings, which is also how the form tests below say
    // "no path" or "no key file".
    const char* one[] = {"quenzel", "esf"};
    const auto shorter = CommandLine::FromArguments(2, const_cast<char**>(one));
    EXPECT_EQ(shorter.action, "esf");
    EXPECT_TRUE(shorter.path.empty());
    EXPECT_TRUE(shorter.keyFile.empty());
}

// Only the action's place asks for help: a path or a key file may look like an option.
TEST(CommandLine, HelpAndVersionInTheActionsPlaceOnly) {
    struct Case {
        std::vector<const char*> args;
        const char* printed;  // the start of what is printed; nullptr: the window opens
    };
    const Case cases[] = {
        {{"--help"}, "Usage: quenzel [ACTION PATH [KEYFILE]]\n"},
        {{"-h", "ef"}, "Usage: quenzel "},
        {{"--version"}, "quenzel " QUENZEL_VERSION "\n"},
        {{}, nullptr},
        {{"ef", "--help"}, nullptr},
        {{"esf", "a.txt", "--version"}, nullptr},
        {{"--helpful"}, nullptr},
    };
    for (const auto& c : cases) {
        // The program's name takes position 0, as in a real argv, so the first entry of a case
        // lands in the action's place.
        std::vector<const char*> argv{"quenzel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto text =
            InformationRequest(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
        // The case without arguments has no first element to name in a failure message.
        const std::string shown = c.args.empty() ? "" : c.args[0];
        if (!c.printed) {
            EXPECT_FALSE(text) << shown;
        } else {
            // Has to end the test on failure, because the next line dereferences the text.
            ASSERT_TRUE(text) << shown;
            // Searching backwards from position 0 can match only at the start, so this is a
            // "starts with" test; the rest of the help text may change freely.
            EXPECT_EQ(text->rfind(c.printed, 0), 0u) << *text;
        }
    }
}

// help2man runs the program where there is no display: the answer must come before Qt starts.
TEST(CommandLine, ProgramAnswersWithoutADisplay) {
    TempDir dir;
    for (const char* option : {"--help", "--version"}) {
        // Both display variables are removed and the xcb platform is forced, so a display-free
        // platform set for the test run cannot hide an early start of Qt. Qt would then fail for
        // lack of a display, which would show in the exit code or on the error stream.
        const auto r = RunProgram(
            "env",
            {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb", QUENZEL_APP, option},
            dir.Path());
        EXPECT_EQ(r.exitCode, 0) << option << r.err;
        // Checks both ways at once: the help has to start with the usage line, and the version
        // must not.
        EXPECT_EQ(r.out.rfind("Usage: quenzel", 0) == 0, option == std::string("--help")) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST_F(StartUpTest, NoArguments) {
    form.FormCreate({});
    EXPECT_NE(random::GlobalRandom(), nullptr);
    // QUENZEL_HOME has to be set for the test run, since a std::string cannot be built from the
    // null pointer getenv gives otherwise.
    EXPECT_EQ(safe::SafePath(), std::string(std::getenv("QUENZEL_HOME")) + "/safe.pak");
    // The trailing slash is part of what callers get, so a file name can be appended directly.
    EXPECT_EQ(platform::TempFolder().back(), '/');
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_FALSE(form.MenuPasswordSafe->menuAction()->isEnabled());
    EXPECT_FALSE(form.PasswordKey().has_value());
    // These are the panels' texts before a command has run; later tests compare against them to
    // see whether an action touched them.
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("0/0"));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Waiting"));
    EXPECT_TRUE(Log().isEmpty());
    EXPECT_TRUE(dialogs.notices.empty());
}

TEST_F(StartUpTest, DecipherSingleFileWithKeyFile) {
    WriteFile(dir.Path("key.txt"), std::string("pw"));
    WriteFile(dir.Path("doc.txt"), std::string("document"));
    // The file grows from 8 to 20 bytes here, so the size of 8 expected below shows that it was
    // really deciphered.
    Encipher(dir.Path("doc.txt"), "pw");
    form.FormCreate({"dsf", dir.Path("doc.txt"), dir.Path("key.txt")});
    EXPECT_EQ(ReadFile(dir.Path("doc.txt")).size(), 8u);
    EXPECT_TRUE(dialogs.notices.empty());
    const QStringList log = Log();
    // Stops the test before log[1] is read from a shorter list.
    ASSERT_EQ(log.size(), 3);
    const std::string plain = "document";
    char crc[9];
    // Eight hexadecimal digits padded with zeros, plus the terminating null, fill the 9 bytes
    // exactly. The value is computed from the plain text, so the log has to give the CRC of the
    // deciphered content and not of the enciphered file.
    std::snprintf(crc, sizeof crc, "%08X",
                  encipher::UpdateCrc32(encipher::kCrcPreset,
                                        reinterpret_cast<const uint8_t*>(plain.data()), 8));
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("File CRC is 0x") + QString::fromLatin1(crc)));
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("0/0"));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Done"));
    EXPECT_TRUE(form.PasswordKey().has_value());
}

TEST_F(StartUpTest, FolderActionAsksForThePassword) {
    std::filesystem::create_directory(dir.Path("f"));
    WriteFile(dir.Path("f/a"), std::string("aaa"));
    bool shownWhileAsked = false;
    // Fires when events are next processed. FormCreate is the only call before the check that can
    // do so, so the flag tells whether the window was visible during that call and not just after
    // it.
    QTimer::singleShot(0, [&] { shownWhileAsked = form.isVisible(); });
    // Has to be arranged beforehand: FormCreate does not return until the dialog has been
    // answered.
    AnswerPasswordDialog(QStringLiteral("typed"));
    form.FormCreate({"ef", dir.Path("f"), ""});
    EXPECT_TRUE(shownWhileAsked);  // the window is there while the action runs
    // Enciphering adds 12 bytes to a file, so the 3 bytes of "aaa" become 15.
    EXPECT_EQ(ReadFile(dir.Path("f/a")).size(), 15u);
    // The typed password stays with the form after the action and serves later commands.
    EXPECT_EQ(form.PasswordKey()->PasswordTag(), TagOf("typed"));
    const QStringList log = Log();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.front().endsWith(QString::fromStdString("Found 1 files in " + dir.Path("f"))));
    EXPECT_TRUE(log.back().endsWith(QStringLiteral("enciphering completed")));
    // The command line sets no status texts around its batch.
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Waiting"));
    EXPECT_EQ(form.StatusPanel0->text(), QStringLiteral("1/1"));
}

TEST_F(StartUpTest, CancelledDialogShowsTheNoticeAndTouchesNothing) {
    WriteFile(dir.Path("a"), std::string("aaa"));
    for (const char* word : {"esf", "dsf", "ef"}) {
        // The form and dialogs are shared by the three rounds, so old notices are dropped to make
        // the count of one hold for this round alone.
        dialogs.notices.clear();
        // A null string cancels the dialog instead of typing a password. It is arranged anew in
        // each round, because each round opens a dialog of its own.
        AnswerPasswordDialog(QString());
        // A key file that is missing gives no password: the dialog opens.
        form.FormCreate({word, dir.Path("a"), dir.Path("missing-key.txt")});
        ASSERT_EQ(dialogs.notices.size(), 1u) << word;
        EXPECT_EQ(dialogs.notices[0],
                  (std::pair<std::string, uint8_t>{"Please, enter password before operation.", 1}));
        // Still 3 bytes; an enciphered file would have 15.
        EXPECT_EQ(ReadFile(dir.Path("a")).size(), 3u);
    }
}

TEST_F(StartUpTest, KeyFileSetsThePasswordWhateverTheActionWord) {
    WriteFile(dir.Path("key.txt"), std::string("pw\n"));  // the line break belongs to it
    WriteFile(dir.Path("a"), std::string("aaa"));
    // The action words are matched exactly: "EF" and "Esf" are not "ef" and "esf", so they start
    // nothing, just like an empty or unknown word. The key file is read all the same.
    for (const char* word : {"EF", "Esf", "", "other"}) {
        // Without the reset, the key from the round before would satisfy the checks even if this
        // round had set none.
        form.PasswordKey().reset();
        form.FormCreate({word, dir.Path("a"), dir.Path("key.txt")});
        EXPECT_TRUE(form.PasswordKey().has_value()) << word;
        EXPECT_EQ(form.PasswordKey()->PasswordTag(), TagOf("pw\n"));
        // Guards against trimming: a key file's final line break is part of the password, so
        // "pw\n" and "pw" have to give different keys.
        EXPECT_NE(form.PasswordKey()->PasswordTag(), TagOf("pw"));
        EXPECT_EQ(ReadFile(dir.Path("a")).size(), 3u);
        EXPECT_TRUE(Log().isEmpty());
    }
    EXPECT_TRUE(dialogs.notices.empty());
}

TEST_F(StartUpTest, ErrorsAndEmptyPathsAreReportedAndTheWindowOpens) {
    WriteFile(dir.Path("key.txt"), std::string("pw"));
    // The key file supplies the password, so the one notice comes from the missing document and
    // not from a cancelled or unanswered dialog.
    form.FormCreate({"esf", dir.Path("missing.doc"), dir.Path("key.txt")});
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].second, 2);
    EXPECT_NE(dialogs.notices[0].first.find(dir.Path("missing.doc")), std::string::npos);

    // The notices are not cleared between the calls in this test, so each call adds one and is
    // checked at the next index.
    form.FormCreate({"ef", "", dir.Path("key.txt")});
    ASSERT_EQ(dialogs.notices.size(), 2u);
    EXPECT_EQ(dialogs.notices[1].first, "No folder was given for \"ef\"; nothing was done.");

    // A launcher's action passes no file: said at once, no password asked first.
    form.PasswordKey().reset();
    // An answer is kept ready although no dialog should open. If one did, it would accept "typed"
    // and the form would hold a key, which the check below would catch.
    AnswerPasswordDialog(QStringLiteral("typed"));
    form.FormCreate({"esf", "", ""});
    ASSERT_EQ(dialogs.notices.size(), 3u);
    EXPECT_EQ(dialogs.notices[2].first, "No file was given for \"esf\"; nothing was done.");
    EXPECT_FALSE(form.PasswordKey().has_value());
    EXPECT_TRUE(Log().isEmpty());
    // A refused action must not leave the runner busy, or the window that opens could not run a
    // command.
    EXPECT_FALSE(form.Runner().Busy());
}

// A file manager's "Wipe with Quenzel": no password, and nothing gone unless the
// window's wipe question is answered Yes.
TEST_F(StartUpTest, WipeActionsAskFirstAndWipeOnlyOnYes) {
    std::filesystem::create_directories(dir.Path("tree/sub"));
    WriteFile(dir.Path("tree/sub/a"), std::string("secret"));
    WriteFile(dir.Path("lone.txt"), std::string("secret"));
    // The same steps serve a single file ("wsf") and a whole folder ("wf"), each first refused and
    // then confirmed.
    for (const auto& [word, path] :
         {std::pair<std::string, std::string>{"wsf", dir.Path("lone.txt")},
          {"wf", dir.Path("tree")}}) {
        dialogs.questions.clear();
        // The answer No comes first, while the file or folder still exists to be checked.
        dialogs.confirmAnswers = {false};
        form.FormCreate({word, path, ""});
        EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Really wipe " + path + "?"}) << word;
        EXPECT_TRUE(std::filesystem::exists(path)) << word;
        EXPECT_TRUE(Log().isEmpty()) << word;

        dialogs.confirmAnswers = {true};
        form.FormCreate({word, path, ""});
        // The questions were not cleared after the refusal, so the second run brings the count to
        // two: confirming is asked again every time.
        EXPECT_EQ(dialogs.questions.size(), 2u) << word;
        EXPECT_FALSE(std::filesystem::exists(path)) << word;
        // Wiping needs no password, so the form must not have asked for one or kept one.
        EXPECT_FALSE(form.PasswordKey().has_value()) << word;
    }
    ASSERT_FALSE(Log().isEmpty());
    EXPECT_TRUE(Log().back().endsWith(QStringLiteral("Wipe completed")));
    EXPECT_TRUE(dialogs.notices.empty());

    // What is not of the kind the word names is refused before any question.
    std::filesystem::create_directories(dir.Path("folder"));
    WriteFile(dir.Path("file"), std::string("kept"));
    // The link points to a regular file but is refused under both words: a link counts neither as
    // a file nor as a folder, and its target has to survive.
    std::filesystem::create_symlink(dir.Path("file"), dir.Path("link"));
    const std::pair<std::string, std::string> refused[] = {{"wsf", dir.Path("folder")},
                                                           {"wf", dir.Path("file")},
                                                           {"wsf", dir.Path("link")},
                                                           {"wf", dir.Path("link")},
                                                           {"wsf", dir.Path("missing")}};
    for (const auto& [word, path] : refused) {
        dialogs.questions.clear();
        dialogs.notices.clear();
        // Yes is ready, so if a question were asked after all, the wipe would go ahead and the
        // checks after the loop would notice the loss.
        dialogs.confirmAnswers = {true};
        form.FormCreate({word, path, ""});
        EXPECT_TRUE(dialogs.questions.empty()) << word << " " << path;
        ASSERT_EQ(dialogs.notices.size(), 1u) << word << " " << path;
        EXPECT_NE(dialogs.notices[0].first.find(path), std::string::npos)
            << dialogs.notices[0].first;
    }
    // The 4 bytes of "kept" are still there, though the file was named directly under "wf" and
    // through the link under both words.
    EXPECT_EQ(ReadFile(dir.Path("file")).size(), 4u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("folder")));
}

TEST_F(StartUpTest, UncreatableAppFolderIsReportedAndTheRestGoesOn) {
    WriteFile(dir.Path("plain-file"), std::string("x"));
    WriteFile(dir.Path("key.txt"), std::string("pw"));
    WriteFile(dir.Path("doc.txt"), std::string("document"));
    // The home lies below a regular file, so no folder can be created there, whatever rights the
    // test runs with. The variable is set before FormCreate, which works out the folders.
    const ScopedEnv home("QUENZEL_HOME", dir.Path("plain-file/home"));
    form.FormCreate({"esf", dir.Path("doc.txt"), dir.Path("key.txt")});

    // The action runs too, and is refused: without its recovery journal an
    // interrupted enciphering could not be undone.
    ASSERT_EQ(dialogs.notices.size(), 2u);
    EXPECT_EQ(dialogs.notices[0].second, 2);
    EXPECT_NE(dialogs.notices[0].first.find(dir.Path("plain-file")), std::string::npos)
        << dialogs.notices[0].first;
    EXPECT_NE(dialogs.notices[1].first.find(dir.Path("plain-file/home")), std::string::npos)
        << dialogs.notices[1].first;
    // What needs the folder later finds where it should be, not the current folder.
    EXPECT_EQ(safe::SafePath(), dir.Path("plain-file/home/safe.pak"));
    EXPECT_FALSE(form.MenuPasswordSafe->menuAction()->isEnabled());
    // The key file is still read after the folder has failed.
    EXPECT_EQ(form.PasswordKey()->PasswordTag(), TagOf("pw"));
    // The 8 bytes of the plain text; enciphering would have made it 20.
    EXPECT_EQ(ReadFile(dir.Path("doc.txt")).size(), 8u);
}

TEST_F(StartUpTest, ClosingAsksTheExitQuestionAndFreesTheRandomSource) {
    form.FormCreate({});
    int asked = 0;
    // Replaces the form's own question, so closing does not wait for a user; returning true lets
    // the window close.
    form.SetExitQuestion([&] {
        ++asked;
        return true;
    });
    form.show();
    EXPECT_TRUE(form.close());
    EXPECT_EQ(asked, 1);
    // Closing the form frees the source itself, before TearDown does.
    EXPECT_EQ(random::GlobalRandom(), nullptr);
}

}  // namespace
}  // namespace quenzel::app
