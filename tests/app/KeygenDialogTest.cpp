/*
 * Drives the random password dialog through its own widgets and checks what it shows, what it
 * writes to key files and which custom set it leaves in options.ini. The fixture points
 * QUENZEL_HOME at a temporary folder, so the set stored when one dialog closes is the set the next
 * one starts with. Notices and file choices go through FakeDialogs, which records them and gives
 * answers queued beforehand, so a test has to fill pickAnswers before the click that needs them.
 * Two tests do without the fixture because they build the main window: one compares fonts, the
 * other runs the generator as a modal dialog and loads its key file as the password.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "app/forms/TfrmKeygen.h"
#include "key/Key.h"
#include "passgen/CharacterSets.h"
#include "settings/Settings.h"
#include "support/FakeDialogs.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// Row of "Numeric chars" in CheckList, counted from 0; StartStateAndLayout pins the order of the
// captions.
constexpr int kNumeric = 5;

// Holds one open dialog at a time on a settings folder of its own. Members are destroyed in
// reverse order, so the dialog goes before the FakeDialogs it was given.
class KeygenDialogTest : public ::testing::Test {
  protected:
    // The variable must be set before Open(), since the dialog takes its custom set from
    // options.ini in that folder.
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        Open();
    }
    // The dialog goes first, while QUENZEL_HOME still names the temporary folder.
    void TearDown() override {
        dialog.reset();
        homeEnv.reset();
    }

    // The new dialog is built before the assignment destroys the old one. A test that wants the
    // old dialog's set in the new one must therefore close the old one first.
    void Open() {
        dialog = std::make_unique<TfrmKeygen>(dialogs);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void Reopen() {
        dialog->close();
        Open();
    }
    // Ticks an item the way the keyboard does: select it, press space.
    void Tick(int item) {
        // Space toggles the tick, so a second call for the same row would take it away again.
        dialog->CheckList->setCurrentRow(item);
        QTest::keyClick(dialog->CheckList, Qt::Key_Space);
    }
    // Typing replaces the selected text. An empty string sends no keys, so the field then keeps
    // what it had.
    void SetLength(const QString& text) {
        dialog->Edit2->selectAll();
        QTest::keyClicks(dialog->Edit2, text);
    }
    // Returns what Edit1 holds after the click. When the command does nothing, that is the earlier
    // password, and the tests compare against it to prove that nothing was drawn.
    QString Generate() {
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        return dialog->Edit1->text();
    }
    // Reads the file afresh and returns the raw Windows-1251 bytes. The optional keeps a stored
    // empty set apart from no stored value.
    std::optional<std::string> Remembered() const {
        return settings::Settings(home.Path("options.ini")).ReadString("main", "charset");
    }
    // True for an empty text as well, so callers also check the size.
    static bool OnlyFrom(const QString& text, const QString& set) {
        for (const QChar c : text) {
            if (!set.contains(c))
                return false;
        }
        return true;
    }

    TempDir home;
    TempDir dir;
    std::optional<ScopedEnv> homeEnv;
    FakeDialogs dialogs;
    std::unique_ptr<TfrmKeygen> dialog;
};

// With no options.ini yet, the dialog falls back to the default set and to length 8, and its
// random source is ready before the first draw.
TEST_F(KeygenDialogTest, StartStateAndLayout) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Random password generator"));
    EXPECT_EQ(dialog->size(), QSize(428, 171));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
    ASSERT_EQ(dialog->CheckList->count(), 6);
    QStringList captions;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dialog->CheckList->item(i)->checkState(), Qt::Unchecked);
        captions << dialog->CheckList->item(i)->text();
        // Three columns of two rows, every caption in full view.
        const QRect r = dialog->CheckList->visualItemRect(dialog->CheckList->item(i));
        // The items fill a column before the next one starts: 0 and 1 are in column 0, 2 and 3 in
        // column 1, 4 and 5 in column 2.
        EXPECT_EQ(r.left() / (dialog->CheckList->viewport()->width() / 3), i / 2) << i;
        EXPECT_TRUE(dialog->CheckList->viewport()->rect().contains(r)) << i;
    }
    EXPECT_EQ(captions, (QStringList{"Latin upper", "Latin lower", "Russian upper", "Russian lower",
                                     "Common chars", "Numeric chars"}));
    EXPECT_EQ(dialog->Edit2->text(), QStringLiteral("8"));
    EXPECT_FALSE(dialog->CheckBox1->isChecked());
    EXPECT_EQ(dialog->Edit3->text().toStdString(), passgen::DefaultCharset());
    EXPECT_TRUE(dialog->Edit1->text().isEmpty());
    EXPECT_NE(dialog->KeygenRandom(), nullptr);

    // From the top down, every control inside the client area.
    auto top = [&](QWidget* w) { return w->mapTo(dialog.get(), QPoint(0, 0)).y(); };
    // The positions are mapped to the dialog, so controls with different parents can be compared.
    EXPECT_LT(top(dialog->CheckList), top(dialog->UpDown1));
    EXPECT_LT(top(dialog->UpDown1), top(dialog->Edit3));
    EXPECT_LT(top(dialog->CheckBox1), top(dialog->Edit1));
    EXPECT_LT(top(dialog->Edit3), top(dialog->Edit1));
    EXPECT_LT(top(dialog->Button1), top(dialog->Button3));
    EXPECT_LT(top(dialog->Button3), top(dialog->Button2));
    // findChildren also returns nested widgets, whose geometry is relative to their own parent.
    // Only direct children can be compared with the dialog's rectangle.
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (w->isVisible() && w->parentWidget() == dialog.get()) {
            EXPECT_TRUE(dialog->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
    // No empty band: the list, the three rows and the bottom edge are spaced evenly.
    const std::vector<int> gaps = {
        dialog->Button1->geometry().top() - dialog->CheckList->geometry().bottom(),
        dialog->Button3->geometry().top() - dialog->Button1->geometry().bottom(),
        dialog->Button2->geometry().top() - dialog->Button3->geometry().bottom(),
        dialog->height() - 8 - dialog->Edit1->geometry().bottom()};
    // The first gap is the measure for the others: if it is 6 pixels, 4 to 8 pass.
    for (const int gap : gaps) {
        EXPECT_NEAR(gap, gaps[0], 2)
            << gaps[0] << " " << gaps[1] << " " << gaps[2] << " " << gaps[3];
    }
}

// One font, set once for the application: the window's, its dialogs' and its boxes'.
TEST(ApplicationFont, IsTahomaElevenPixelsInEveryWindowDialogAndBox) {
    // value(0) gives an empty string for a font without families, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("Tahoma"));
    // A font sized in points would report -1 here.
    EXPECT_EQ(QApplication::font().pixelSize(), 11);
    FakeDialogs dialogs;
    TForm2 form(dialogs);
    // The form is the parent of the next three windows. They are declared after it and so
    // destroyed before it, which keeps it from deleting objects on the stack.
    TForm3 password(dialogs, &form);
    TfrmKeygen keygen(dialogs, &form);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quenzel"), QStringLiteral("text"),
                    QMessageBox::Ok, &form);
    for (QWidget* w : std::initializer_list<QWidget*>{&form, &password, &keygen, &box}) {
        EXPECT_EQ(w->font(), QApplication::font()) << w->metaObject()->className();
        EXPECT_EQ(w->font().pixelSize(), 11) << w->metaObject()->className();
    }
}

// The steps build on one another in one dialog: ticks add up, and the length stays 60 once it is
// set.
TEST_F(KeygenDialogTest, GenerateDrawsFromTheTickedSetsOrTheCustomSet) {
    const QString digits = QStringLiteral("0123456789");
    const QString upperAndDigits = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + digits;

    EXPECT_TRUE(Generate().isEmpty());  // nothing ticked: nothing happens
    Tick(kNumeric);
    const QString first = Generate();
    EXPECT_EQ(first.size(), 8);
    EXPECT_TRUE(OnlyFrom(first, digits)) << first.toStdString();
    Tick(0);  // ticked after the digits, joined before them
    SetLength(QStringLiteral("60"));
    const QString mixed = Generate();
    EXPECT_EQ(mixed.size(), 60);
    EXPECT_TRUE(OnlyFrom(mixed, upperAndDigits)) << mixed.toStdString();
    // With 36 characters in 60 places, an equal second draw by chance is out of the question.
    EXPECT_NE(Generate(), mixed);  // fresh bytes every time

    Tick(3);
    const QString russian = Generate();
    // Sixty draws leave hardly any chance that the newly ticked set does not show up.
    EXPECT_TRUE(russian.contains(QRegularExpression(QStringLiteral("[а-я]"))));

    // The custom set overrides the ticks; an empty one does nothing.
    QTest::mouseClick(dialog->CheckBox1, Qt::LeftButton);
    dialog->Edit3->setText(QString::fromUtf8("жZ"));
    const QString custom = Generate();
    EXPECT_EQ(custom.size(), 60);
    EXPECT_TRUE(OnlyFrom(custom, QString::fromUtf8("жZ"))) << custom.toStdString();
    dialog->Edit3->clear();
    // The old password still being there shows that the click left Edit1 alone.
    EXPECT_EQ(Generate(), custom);
    // A character code page 1251 lacks is refused with a word, nothing drawn.
    dialog->Edit3->setText(QString::fromUtf8("a日"));
    EXPECT_EQ(Generate(), custom);
    ASSERT_EQ(dialogs.notices.size(), 1u);
    // The second value is the kind of notice: in these tests 1 goes with refused input and 2 with
    // an error.
    EXPECT_EQ(dialogs.notices[0].second, 1);
    EXPECT_NE(dialogs.notices[0].first.find("Windows-1251"), std::string::npos);
    EXPECT_TRUE(dialogs.pickers.empty());
}

// The bar judges each password drawn, and one typed over it.
TEST_F(KeygenDialogTest, StrengthBarFollowsEachPassword) {
    const StrengthBar* bar = dialog->StrengthBar1;
    // Without a password there is no verdict to show.
    EXPECT_EQ(bar->format(), QString());
    // Below the password, whole, inside the dialog's fixed size.
    EXPECT_TRUE(dialog->rect().contains(bar->geometry()));
    EXPECT_GT(bar->geometry().top(), dialog->Edit1->geometry().bottom());
    EXPECT_GT(bar->height(), 0);
    Tick(kNumeric);
    SetLength(QStringLiteral("4"));
    Generate();
    // Four digits allow 10,000 passwords, about 13 bits at most.
    EXPECT_EQ(bar->format(), QStringLiteral("Poor"));
    Tick(0);
    Tick(1);
    SetLength(QStringLiteral("40"));
    Generate();
    // Forty characters out of 62 come to at most about 238 bits.
    EXPECT_EQ(bar->format(), QStringLiteral("Excellent"));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(bar->toolTip().contains(QRegularExpression(QStringLiteral("^[0-9]+ bits$"))))
        << bar->toolTip().toStdString();
    // Assistive tools get the bits and the verdict in one text.
    EXPECT_EQ(bar->accessibleDescription(), bar->toolTip() + QStringLiteral(", Excellent"));
    dialog->Edit1->selectAll();
    QTest::keyClicks(dialog->Edit1, QStringLiteral("qwerty"));
    // No button was pressed here, so the bar has to follow the edit box itself.
    EXPECT_EQ(bar->format(), QStringLiteral("Poor"));
}

TEST_F(KeygenDialogTest, LengthField) {
    Tick(kNumeric);
    struct Case {
        QString typed;
        int length;
    };
    // 500 goes through although the arrows stop at 100: their limit does not bind a typed length.
    for (const Case& c : {Case{"abc", 8}, Case{"", 8}, Case{"500", 500}, Case{"1", 1}}) {
        SetLength(c.typed);
        EXPECT_EQ(Generate().size(), c.length) << c.typed.toStdString();
    }
    // The arrows stop at 0 and at 100.
    SetLength(QStringLiteral("99"));
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(dialog->Edit2, Qt::Key_Up);
    }
    // The first press goes from 99 to 100, and the other two change nothing.
    EXPECT_EQ(dialog->Edit2->text(), QStringLiteral("100"));
    SetLength(QStringLiteral("500"));
    QTest::keyClick(dialog->Edit2, Qt::Key_Down);
    // One step down from 500 lands on the limit, not on 499.
    EXPECT_EQ(dialog->Edit2->text(), QStringLiteral("100"));
    SetLength(QStringLiteral("1"));
    QTest::keyClick(dialog->Edit2, Qt::Key_Down);
    QTest::keyClick(dialog->Edit2, Qt::Key_Down);
    EXPECT_EQ(dialog->Edit2->text(), QStringLiteral("0"));
    dialog->Edit1->setText(QStringLiteral("kept"));
    EXPECT_EQ(Generate(), QStringLiteral("kept"));  // length 0: nothing happens
    EXPECT_TRUE(dialogs.notices.empty());

    // A negative length ends the command with a range error; nothing drawn or written.
    SetLength(QStringLiteral("-1"));
    EXPECT_EQ(Generate(), QStringLiteral("kept"));
    QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    // One notice comes from "Generate" and one from the key button, which fails before it asks for
    // a file.
    ASSERT_EQ(dialogs.notices.size(), 2u);
    for (const auto& [text, kind] : dialogs.notices) {
        EXPECT_EQ(kind, 2);
        EXPECT_NE(text.find("Range check error"), std::string::npos) << text;
    }
    EXPECT_TRUE(dialogs.pickers.empty());
    EXPECT_TRUE(dialog->isVisible());
}

// The key button draws a password of its own: the text in Edit1 is neither written to the file nor
// replaced.
TEST_F(KeygenDialogTest, CreateKeyWritesAFreshDrawOwnerOnly) {
    Tick(3);  // Russian lower: the file holds Windows-1251 bytes, not UTF-8
    SetLength(QStringLiteral("16"));
    dialog->Edit1->setText(QStringLiteral("shown"));
    const std::string oldKey = "the only old key";
    WriteFile(dir.Path("old.txt"), oldKey);
    // The first click is answered with a cancel, the second with a file that already exists and is
    // to be overwritten.
    dialogs.pickAnswers = {std::nullopt, dir.Path("old.txt")};

    QTest::mouseClick(dialog->Button3, Qt::LeftButton);  // cancelled: nothing written
    ASSERT_EQ(dialogs.pickers.size(), 1u);
    EXPECT_TRUE(dialogs.pickers[0].save);
    EXPECT_EQ(dialogs.pickers[0].title, "Select where to save secret key");
    EXPECT_EQ(dialogs.pickers[0].filter, "*.txt|*.txt");
    EXPECT_EQ(dialogs.pickers[0].defaultExtension, "txt");
    EXPECT_EQ(ReadFile(dir.Path("old.txt")), Bytes(oldKey.begin(), oldKey.end()));

    QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    const Bytes key = ReadFile(dir.Path("old.txt"));
    // One byte for each character; in UTF-8, 16 Russian letters would take 32.
    ASSERT_EQ(key.size(), 16u);
    for (const uint8_t b : key) {
        // Windows-1251 keeps а to я at 0xE0 to 0xFF. The letter ё, at 0xB8, would fail here.
        EXPECT_GE(b, 0xE0);
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.Path("old.txt").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits. The file existed
    // before the draw, so replacing it must narrow its mode too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("shown"));
    EXPECT_TRUE(dialogs.notices.empty());

    // A key that cannot be written is an error in the standard box.
    dialogs.pickAnswers = {dir.Path("missing/key.txt")};
    // The folder "missing" does not exist, so the write fails, and the notice has to name the
    // path.
    QTest::mouseClick(dialog->Button3, Qt::LeftButton);
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].second, 2);
    EXPECT_NE(dialogs.notices[0].first.find("missing/key.txt"), std::string::npos);
}

TEST_F(KeygenDialogTest, CustomSetRememberedAtEveryClose) {
    EXPECT_NE(dialog->KeygenRandom(), nullptr);
    QTest::mouseClick(dialog->Button2, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Closing gives up the random source, and a newly built dialog has one again.
    EXPECT_EQ(dialog->KeygenRandom(), nullptr);
    EXPECT_EQ(Remembered(), std::string(passgen::DefaultCharset()));  // saved though unused

    Open();
    dialog->Edit3->setText(QString::fromUtf8("ёЖ\\"));
    dialog->close();  // the close box
    // In Windows-1251 ё is 0xB8 and Ж is 0xC6; the backslash is stored as it is, not doubled.
    EXPECT_EQ(Remembered(), "\xB8\xC6\\");
    Open();
    EXPECT_EQ(dialog->Edit3->text(), QString::fromUtf8("ёЖ\\"));
    dialog->Edit3->clear();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    Open();
    // An empty set that was stored comes back empty and does not turn into the default one.
    EXPECT_TRUE(dialog->Edit3->text().isEmpty());
    EXPECT_TRUE(dialogs.notices.empty());

    // A set the code page cannot hold is not written over the remembered one.
    dialog->Edit3->setText(QString::fromUtf8("日"));
    dialog->close();
    // This is the empty set stored by the Escape close above, so the refused one left no trace.
    EXPECT_EQ(Remembered(), "");
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].second, 1);
}

// A pasted set with line breaks would end the value in options.ini and start
// keys of its own: it is refused with a warning and nothing is stored.
TEST_F(KeygenDialogTest, ASetWithALineBreakOrNulIsNotRemembered) {
    dialog->Edit3->setText(QStringLiteral("kept"));
    dialog->close();
    ASSERT_EQ(Remembered(), "kept");
    // The whole file is compared below, so an added key or section would show even with charset
    // unchanged.
    const auto optionsBefore = ReadFile(home.Path("options.ini"));
    // The first text would add a key and the second a section. The NUL is joined on as a character
    // of its own, so that the text goes on after it.
    for (const QString& text :
         {QStringLiteral("ab\nfile-wipe-steps=0"), QStringLiteral("ab\r[wiper]"),
          QString(QStringLiteral("ab")) + QChar(0) + QStringLiteral("c")}) {
        Open();
        dialog->Edit3->setText(text);
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());
        ASSERT_EQ(dialogs.notices.size(), 1u);
        EXPECT_EQ(dialogs.notices[0].second, 1);
        EXPECT_NE(dialogs.notices[0].first.find("line break"), std::string::npos);
        // Cleared so that the count of 1 in the next round is that round's own notice.
        dialogs.notices.clear();
        EXPECT_EQ(ReadFile(home.Path("options.ini")), optionsBefore);
    }
}

TEST_F(KeygenDialogTest, UnwritableSettingsShowTheErrorAndStillClose) {
    dialog->close();
    std::filesystem::remove(home.Path("options.ini"));
    // A directory under this name makes the write fail even for root, whom permission bits would
    // not stop.
    std::filesystem::create_directory(home.Path("options.ini"));  // cannot be replaced
    Open();
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->KeygenRandom(), nullptr);
    // The one notice comes from closing: opening with an unreadable options.ini says nothing.
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].second, 2);
    EXPECT_NE(dialogs.notices[0].first.find("options.ini"), std::string::npos);
}

// "Password" -> "Generate random" opens a new dialog each time; a key file it
// writes sets the same password as "Load.." in "Cipher setup".
TEST(GenerateRandom, OpensAFreshDialogWhoseKeyFileLoads) {
    TempDir dir;
    const ScopedEnv home("QUENZEL_HOME", dir.Path("home"));
    FakeDialogs dialogs;
    TForm2 form(dialogs);
    // The first answer is where the generator saves the key, the second is the file that "Cipher
    // setup" loads.
    dialogs.pickAnswers = {dir.Path("key.txt"), dir.Path("key.txt")};
    int opened = 0;
    std::function<void()> answer = [&] {
        auto* keygen = qobject_cast<TfrmKeygen*>(QApplication::activeModalWidget());
        if (!keygen) {
            // The modal dialog may not be up yet, so the function queues itself again until it is.
            QTimer::singleShot(10, answer);
            return;
        }
        ++opened;
        EXPECT_TRUE(keygen->Edit1->text().isEmpty());
        EXPECT_NE(keygen->KeygenRandom(), nullptr);
        keygen->CheckBox1->setChecked(true);
        keygen->Edit2->setText(QStringLiteral("24"));
        keygen->Button1->click();
        EXPECT_EQ(keygen->Edit1->text().size(), 24);
        keygen->Button3->click();
        // Closing the dialog is what lets trigger() return below.
        keygen->Button2->click();
    };
    auto* item = form.findChild<QAction*>(QStringLiteral("Generaterandom1"));
    ASSERT_NE(item, nullptr);
    // Queued before trigger(), which blocks in the dialog's own event loop.
    QTimer::singleShot(0, answer);
    item->trigger();
    EXPECT_EQ(opened, 1);
    const Bytes key = ReadFile(dir.Path("key.txt"));
    ASSERT_EQ(key.size(), 24u);

    QTimer::singleShot(0, [&] {
        auto* setup = qobject_cast<TForm3*>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        setup->Button3->click();
        setup->Button1->click();
    });
    form.SetPass();
    ASSERT_TRUE(form.PasswordKey().has_value());
    const auto tag = form.PasswordKey()->PasswordTag();
    // The file's raw bytes, taken as the password, must derive the same key as loading the file.
    EXPECT_EQ(key::DeriveKey(std::string(key.begin(), key.end())).PasswordTag(), tag);
    EXPECT_TRUE(dialogs.notices.empty());
}

}  // namespace
}  // namespace quenzel::app
