/*
 * Drives the TForm3 password dialog with simulated keys and clicks and checks what the user sees
 * and which password it hands back. FakeDialogs stands in for file pickers and message boxes: a
 * test queues answers in it before a click and reads afterwards what the dialog asked. Entered()
 * is the result under test, empty until OK is accepted and then holding the password as code page
 * bytes. The last test goes through TForm2 instead, where SetPass opens the dialog itself and
 * turns its answer into a key.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "key/Key.h"
#include "support/FakeDialogs.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// Gives each test a fresh dialog that is already shown and active, with its own record of prompts.
class PasswordDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dialog.show();
        dialog.activateWindow();
        // Focus checks need an active window, since QApplication::focusWidget() is null while the
        // application has none. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    // Declared before the dialog because members are built in this order and destroyed in reverse,
    // so the fake exists for as long as the dialog using it.
    FakeDialogs dialogs;
    TForm3 dialog{dialogs};
};

TEST_F(PasswordDialogTest, EnterMovesOnAndNeverConfirms) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cipher setup"));
    EXPECT_EQ(QApplication::focusWidget(), dialog.Edit1);
    QTest::keyClicks(dialog.Edit1, QStringLiteral("Secret"));
    QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Edit2);
    QTest::keyClicks(dialog.Edit2, QStringLiteral("Secret"));
    // Qt::Key_Enter is the keypad key and Qt::Key_Return the main one; using one per entry covers
    // both.
    QTest::keyClick(dialog.Edit2, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Button1);
    EXPECT_TRUE(dialog.isVisible());
    // Both entries already match, yet nothing is taken until OK itself is pressed.
    EXPECT_TRUE(dialog.Entered().Text().empty());
    // Enter on the focused OK button confirms.
    QTest::keyClick(dialog.Button1, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Entered().Text(), "Secret");
}

// Escape is Cancel, wherever the focus is: nothing typed is taken.
TEST_F(PasswordDialogTest, EscapeCancels) {
    QTest::keyClicks(dialog.Edit1, QStringLiteral("Secret"));
    QTest::keyClicks(dialog.Edit2, QStringLiteral("Secret"));
    QTest::keyClick(dialog.Edit2, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.Entered().Text().empty());
}

// Enter on the second entry leaves the focus on OK, and the user sees it there.
TEST_F(PasswordDialogTest, TheFocusShowsOnOkAfterEnter) {
    // Taken while the focus is still on the first entry, as the baseline for the pixel comparison
    // at the end.
    const QImage unfocused = dialog.Button1->grab().toImage();
    QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    QTest::keyClick(dialog.Edit2, Qt::Key_Return);
    // Fatal, because a changed picture proves nothing about focus unless the button really has it.
    ASSERT_EQ(QApplication::focusWidget(), dialog.Button1);
    EXPECT_NE(dialog.Button1->grab().toImage(), unfocused);
}

TEST_F(PasswordDialogTest, EntriesMustMatchExactly) {
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog.Edit1, QStringLiteral("Secret"));
    // Differs from the first entry only in the case of one letter, so a comparison that ignores
    // case would fail here.
    QTest::keyClicks(dialog.Edit2, QStringLiteral("secret"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Please, check password in both fields"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("secret"));  // entries unchanged
    EXPECT_TRUE(dialog.Entered().Text().empty());
}

TEST_F(PasswordDialogTest, VisiblePasswordAndHashEcho) {
    dialog.Edit1->setText(QStringLiteral("abc"));
    // Asks the style with the entry passed as the widget, so a mask character set for this entry
    // alone is found too.
    EXPECT_EQ(dialog.Edit1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                               dialog.Edit1),
              '#');
    QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.Edit2->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.Edit2->echoMode(), QLineEdit::Password);
}

TEST_F(PasswordDialogTest, LoadFillsBothEntriesAndCodePageIsEnforced) {
    TempDir dir;
    // "пароль" in Windows-1251, with the line break a key file may carry.
    WriteFile(dir.Path("key.txt"), std::string("\xEF\xE0\xF0\xEE\xEB\xFC\n"));
    // One answer is used per click on Button3, in order: a cancelled picker, a readable file, then
    // a path where no file was written.
    dialogs.pickAnswers = {std::nullopt, dir.Path("key.txt"), dir.Path("missing.txt")};
    QTest::mouseClick(dialog.Button3, Qt::LeftButton);  // cancelled
    EXPECT_TRUE(dialog.Edit1->text().isEmpty());
    QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    // Index 1 is the second click; the cancelled picker was recorded as index 0.
    EXPECT_EQ(dialogs.pickers[1].title, "Select file with secret key");
    EXPECT_EQ(dialogs.pickers[1].filter, "*.txt|*.txt");
    EXPECT_EQ(dialog.Edit1->text(), QString::fromUtf8("пароль\n"));
    EXPECT_EQ(dialog.Edit2->text(), dialog.Edit1->text());
    QTest::mouseClick(dialog.Button3, Qt::LeftButton);  // a key file that cannot be read
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].second, 2);
    EXPECT_TRUE(dialog.isVisible());
    // The failed load leaves the text of the earlier one in place.
    EXPECT_EQ(dialog.Edit1->text(), QString::fromUtf8("пароль\n"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    // The result is in Windows-1251, one byte per letter: 7 bytes with the line break, where UTF-8
    // would give 13.
    EXPECT_EQ(dialog.Entered().Text(), "\xEF\xE0\xF0\xEE\xEB\xFC\n");
}

// 0x98 is a control character in the code page, NUL ends C strings and 40,000 bytes
// pass the entries' default limit: the key's bytes still become the password.
TEST_F(PasswordDialogTest, LoadedKeyIsThePasswordByteForByteUntilAnEntryIsEdited) {
    TempDir dir;
    // The explicit length 5 is needed because a plain C string would end at the NUL after three
    // bytes. With the 40,000 letters the key is 40,005 bytes, above QLineEdit's default limit of
    // 32,767 characters.
    const std::string key = std::string("\x98\xD0\x98\0z", 5) + std::string(40000, 'k');
    WriteFile(dir.Path("binary.key"), key);
    WriteFile(dir.Path("plain.txt"), std::string("abc"));
    dialogs.pickAnswers = {dir.Path("binary.key"), dir.Path("plain.txt")};

    QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dialog.Entered().Text(), key);

    // A second dialog on the same fake takes the next queued answer, plain.txt.
    TForm3 again(dialogs);
    again.show();
    QTest::mouseClick(again.Button3, Qt::LeftButton);
    for (QLineEdit* edit : {again.Edit1, again.Edit2}) {
        edit->setFocus();
        // Moves the cursor to the end and drops any selection, so the key appends to the loaded
        // text instead of replacing it. Both entries get the same letter, so they still match:
        // "abc" becomes "abcd".
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_D);
    }
    QTest::mouseClick(again.Button1, Qt::LeftButton);
    EXPECT_EQ(again.Entered().Text(), "abcd");
}

// The bar follows the first entry keystroke by keystroke; the bits are in its
// tooltip and accessible description.
TEST_F(PasswordDialogTest, StrengthBarFollowsTyping) {
    const StrengthBar* bar = dialog.StrengthBar1;
    EXPECT_EQ(bar->format(), QString());
    // The three bursts bring the entry to 4, 10 and 16 characters, which is why 16 backspaces
    // empty it below.
    QTest::keyClicks(dialog.Edit1, QStringLiteral("Kp9#"));
    EXPECT_EQ(bar->format(), QStringLiteral("Poor"));
    const int poorValue = bar->value();
    QTest::keyClicks(dialog.Edit1, QStringLiteral("vXz!2m"));
    EXPECT_EQ(bar->format(), QStringLiteral("Weak"));
    QTest::keyClicks(dialog.Edit1, QStringLiteral("Qw&7Lr"));
    EXPECT_EQ(bar->format(), QStringLiteral("Excellent"));
    EXPECT_GT(bar->value(), poorValue);
    // The figure is read from the tooltip rather than written here, so the test fixes the wording
    // and not the estimate.
    const QString bits = bar->toolTip();
    EXPECT_TRUE(bits.endsWith(QStringLiteral(" bits"))) << bits.toStdString();
    EXPECT_EQ(bar->accessibleDescription(), bits + QStringLiteral(", Excellent"));
    for (int i = 0; i < 16; ++i) {
        QTest::keyClick(dialog.Edit1, Qt::Key_Backspace);
    }
    EXPECT_EQ(bar->format(), QString());
    EXPECT_EQ(bar->toolTip(), QString());
}

// A Poor password is questioned once per OK: No keeps the dialog open with
// nothing taken, Yes takes it as before. A stronger one is not questioned.
TEST_F(PasswordDialogTest, APoorPasswordAsksOnce) {
    // Makes the fake answer No to the weak password question.
    dialogs.useWeakPasswords = false;
    for (QLineEdit* edit : {dialog.Edit1, dialog.Edit2}) {
        QTest::keyClicks(edit, QStringLiteral("Secret"));
    }
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    ASSERT_EQ(dialogs.weakPasswordQuestions.size(), 1u);
    const QString bits = dialog.StrengthBar1->toolTip();
    EXPECT_EQ(dialogs.weakPasswordQuestions[0],
              "This password is weak (" + bits.toStdString() + "). Use it anyway?");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Entered().Text().empty());

    dialogs.useWeakPasswords = true;
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    // The earlier No is not remembered: the second OK asks again, taking the count from 1 to 2.
    EXPECT_EQ(dialogs.weakPasswordQuestions.size(), 2u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Entered().Text(), "Secret");
    EXPECT_TRUE(dialogs.questions.empty());

    TForm3 strong(dialogs);
    strong.show();
    for (QLineEdit* edit : {strong.Edit1, strong.Edit2}) {
        edit->setText(QStringLiteral("correct horse battery staple"));
    }
    QTest::mouseClick(strong.Button1, Qt::LeftButton);
    // The fake would still answer Yes, so acceptance alone would not show that no question was
    // asked; the unchanged count does.
    EXPECT_EQ(dialogs.weakPasswordQuestions.size(), 2u);
    EXPECT_EQ(strong.Entered().Text(), "correct horse battery staple");
}

// Both entries hold the same text, so a mismatch cannot be the reason for the refusal.
// Windows-1251 has no bytes for these characters.
TEST_F(PasswordDialogTest, CharacterOutsideTheCodePageIsRefused) {
    dialog.Edit1->setText(QString::fromUtf8("日本"));
    dialog.Edit2->setText(QString::fromUtf8("日本"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.ErrorLabel->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.Entered().Text().empty());
}

// SetPass from the window: the dialog's answer sets the key, a cancel keeps it.
TEST(SetPass, SetsOrKeepsTheWindowsKey) {
    FakeDialogs dialogs;
    TForm2 form(dialogs);
    // Must be called before SetPass, which does not return until the dialog closes. The zero timer
    // fires in the dialog's own event loop, when it is the active modal widget. The values are
    // captured by copy because the callback runs after this lambda has returned.
    auto answer = [](const QString& password, bool ok) {
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<TForm3*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->Edit1->text().isEmpty());  // a fresh dialog every time
            dialog->Edit1->setText(password);
            dialog->Edit2->setText(password);
            (ok ? dialog->Button1 : dialog->Button2)->click();
        });
    };
    answer(QStringLiteral("first"), true);
    form.SetPass();
    ASSERT_TRUE(form.PasswordKey().has_value());
    // Later steps compare this tag to tell whether the key has changed.
    const auto tag = form.PasswordKey()->PasswordTag();

    // A different password is typed before Cancel, so taking it by mistake would change the tag.
    answer(QStringLiteral("second"), false);
    form.SetPass();
    EXPECT_EQ(form.PasswordKey()->PasswordTag(), tag);
    answer(QString(), true);  // two empty entries: closes, sets nothing
    form.SetPass();
    EXPECT_EQ(form.PasswordKey()->PasswordTag(), tag);

    // Deriving the key directly from "first" gives the same tag, which ties the stored key to the
    // text typed in the dialog.
    EXPECT_EQ(key::DeriveKey("first").PasswordTag(), tag);
}

}  // namespace
}  // namespace quenzel::app
