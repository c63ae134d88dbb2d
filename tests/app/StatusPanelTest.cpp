/*
 * Runs menu commands on a real form and checks the two status panels after each. Old texts are
 * planted before every command, so whatever a command fails to replace shows up as a mismatch. The
 * commands share one form, one key and one file, so their order matters: the password is set
 * before the checks, and the file is enciphered halfway through the cases.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "PasswordDialogAnswer.h"
#include "app/forms/TForm2.h"
#include "key/Key.h"
#include "support/FakeDialogs.h"
#include "support/Holder.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// The status panels tell what the last command did, never what one before it did.
TEST(StatusPanels, TellWhatTheCommandJustDone) {
    TempDir dir;
    FakeDialogs dialogs;
    TForm2 form(dialogs);
    auto run = [&](const char* name) {
        form.StatusPanel0->setText(QStringLiteral("3/3"));
        form.StatusPanel1->setText(QStringLiteral("Done"));
        auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
        // Inside a lambda this leaves only the lambda, so the test itself goes on after a missing
        // action.
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    };
    auto panels = [&] {
        return std::make_pair(form.StatusPanel0->text(), form.StatusPanel1->text());
    };
    using Panels = std::pair<QString, QString>;

    run("Reset1");
    EXPECT_EQ(panels(), Panels("", ""));

    // Arranged first, because the command waits for its dialog.
    AnswerPasswordDialog(QStringLiteral("pw"));
    run("Submit1");
    ASSERT_TRUE(form.PasswordKey().has_value());
    EXPECT_EQ(panels(), Panels("", "Password set"));

    // A single file's check gives its verdict in the panel as well as in the log.
    const std::string plain = dir.Path("plain.txt");
    WriteFile(plain, std::string("text"));
    struct Case {
        const char* command;
        bool enciphered;
        const char* verdict;
    };
    const Case cases[] = {
        {"CheckFile1", false, "Can be enciphered"},
        {"Checkdecipherfile1", false, "Not enciphered or wrong password"},
        {"CheckFile1", true, "Already enciphered"},
        {"Checkdecipherfile1", true, "Can be deciphered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The plain text has 4 bytes and the enciphered file 16, so the file is enciphered before
        // the third case and left alone in the fourth.
        if (c.enciphered && ReadFile(plain).size() == 4) {
            dialogs.pickAnswers = {plain};
            run("Encipherfile1");
        }
        // Set again for the check, since the enciphering above picks a file too.
        dialogs.pickAnswers = {plain};
        run(c.command);
        EXPECT_EQ(form.StatusPanel1->text(), QString::fromLatin1(c.verdict));
        EXPECT_TRUE(
            form.EncryptionPage1->Memo->toPlainText().contains(QString::fromStdString(plain)));
    }
}

}  // namespace
}  // namespace quenzel::app
