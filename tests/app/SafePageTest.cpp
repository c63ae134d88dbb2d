#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "app/QtDialogs.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "key/Key.h"
#include "platform/File.h"
#include "platform/FileLock.h"
#include "random/GlobalRandom.h"
#include "safe/Safe.h"
#include "safe/SafeCommands.h"
#include "safe/SafeContainer.h"
#include "support/FakeDialogs.h"
#include "support/FaultyIo.h"
#include "support/Holder.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;
using safe::SafeField;
using Notice = std::pair<std::string, uint8_t>;

constexpr uint8_t kInformation = 0, kWarning = 1, kError = 2;

// A record's texts away from the page.
class RecordTexts : public safe::RecordFields {
  public:
    std::string Text(SafeField field) const override {
        const auto found = texts_.find(field);
        return found == texts_.end() ? std::string() : found->second;
    }
    void SetText(SafeField field, const std::string& text) override { texts_[field] = text; }
    double Created() const override { return created_; }
    void SetCreated(double created) override { created_ = created; }

  private:
    std::map<SafeField, std::string> texts_;
    double created_ = 0;
};

// The safe's commands through the real page and menus; boxes are scripted.
class SafePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        tempEnv.emplace("TMPDIR", home.Path());
        random::SeedGlobalRandom();
    }
    void TearDown() override {
        io.reset();
        random::FreeGlobalRandom();
    }

    bool SafeIsOpen() { return SafeIsOpen(form); }
    static bool SafeIsOpen(TForm2& window) { return window.SafePage1->HeldSafe().has_value(); }
    const safe::RecordStore& Records() { return form.SafePage1->HeldSafe()->Records(); }
    // The open safe's first record in use with the title.
    std::optional<safe::HeldRecord> Found(std::string_view title) { return Found(form, title); }
    static std::optional<safe::HeldRecord> Found(TForm2& window, std::string_view title) {
        const auto& held = window.SafePage1->HeldSafe();
        const auto slot = held ? held->Find(title) : std::nullopt;
        return slot ? std::optional(held->Records()[*slot]) : std::nullopt;
    }
    // A record's "Created:" as if the safe had been saved so.
    void SetCreated(std::string_view title, double created) {
        auto& held = *form.SafePage1->HeldSafe();
        RecordTexts fields;
        held.Show(title, fields);
        fields.SetCreated(created);
        held.Change(title, fields);
    }

    void Click(const char* name) {
        auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    std::vector<Notice> TakeNotices() { return std::exchange(dialogs.notices, {}); }
    // Adds a record through the page: title, login, password.
    void Add(const QString& title, const QString& login = {}, const QString& password = {}) {
        form.SafePage1->Edit[1]->setText(title);
        form.SafePage1->Edit[2]->setText(login);
        form.SafePage1->Edit[3]->setText(password);
        Click("ToolButton12");
    }
    QStringList Lines() const {
        QStringList lines;
        for (int row = 0; row < form.SafePage1->ListBox->count(); ++row)
            lines << form.SafePage1->ListBox->item(row)->text();
        return lines;
    }
    void Select(int row) { form.SafePage1->ListBox->setCurrentRow(row); }
    void CreateSafe(const std::string& password) {
        key::SetKeyFrom(form.PasswordKey(), password);
        dialogs.confirmAnswers.push_back(true);
        Click("ToolButton9");
    }
    // Answers the password dialog, once it opens, with password (empty: Cancel).
    // Polls: the command lets pending events run (the safe's loading) before it.
    static void AnswerDialog(const QString& password) {
        QTimer::singleShot(10, [password] {
            auto* dialog = qobject_cast<TForm3*>(QApplication::activeModalWidget());
            if (!dialog) {
                AnswerDialog(password);
                return;
            }
            dialog->Edit1->setText(password);
            dialog->Edit2->setText(password);
            (password.isEmpty() ? dialog->Button2 : dialog->Button1)->click();
        });
    }
    std::string Pak() const { return home.Path("safe.pak"); }
    // `quenzel-cli safe add` on this safe, under the password "pw".
    ProgramResult CliAdd(const std::string& title) const {
        WriteFile(home.Path("key.txt"), std::string("pw"));
        const std::string input = "secret\n";
        return RunProgram(QUENZEL_CLI,
                          {"safe", "add", title, "--safe", Pak(), "--key-file",
                           home.Path("key.txt"), "--entry-password-stdin"},
                          home.Path(), &input);
    }
    Bytes Head(size_t count) const {
        Bytes bytes = ReadFile(Pak());
        bytes.resize(std::min(bytes.size(), count));
        return bytes;
    }
    int32_t SlotsOnDisk() const {
        const Bytes bytes = ReadFile(Pak());
        int32_t n = -1;
        if (bytes.size() >= 12)
            std::memcpy(&n, bytes.data() + 8, 4);
        return n;
    }
    static Bytes TagOf(const std::string& password) {
        const auto tag = key::DeriveKey(password).PasswordTag();
        return Bytes(tag.begin(), tag.end());
    }

    void ShowFocused() {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // No window of the program has the focus: the one that had it is gone.
    static void DropFocus() {
        auto* other = new QWidget;
        other->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other));
        delete other;
        ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    }

    TempDir home;
    FakeDialogs dialogs;
    std::optional<FaultyIo> io;
    TForm2 form{dialogs};
    std::optional<ScopedEnv> homeEnv, tempEnv;
};

TEST_F(SafePageTest, OpenWithoutAContainerOffersAnEmptyOne) {
    Click("ToolButton9");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Please, set password before.", kWarning}}));
    key::SetKeyFrom(form.PasswordKey(), "pw");
    dialogs.confirmAnswers = {false};
    Click("ToolButton9");
    EXPECT_EQ(dialogs.questions,
              (std::vector<std::string>{"Safe not exists. Create empty safe now?"}));
    EXPECT_FALSE(std::filesystem::exists(Pak()));
    EXPECT_FALSE(SafeIsOpen());

    dialogs.confirmAnswers = {true};
    Click("ToolButton9");
    EXPECT_EQ(ReadFile(Pak()).size(), 12u);
    EXPECT_TRUE(SafeIsOpen());
    EXPECT_EQ(form.SafePage1->ListBox->count(), 0);
    Click("ToolButton9");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Please, close safe before.", kWarning}}));
}

TEST_F(SafePageTest, AnotherPasswordIsRefusedAtTheTag) {
    CreateSafe("one");
    Add("kept");
    Click("ToolButton11");
    // Behind the right tag, a payload that would fail to decompress if it were read.
    Bytes broken = ReadFile(Pak());
    broken.resize(16);
    const int32_t n = 1, length = 64;
    std::memcpy(broken.data() + 8, &n, 4);
    std::memcpy(broken.data() + 12, &length, 4);
    broken.resize(16 + 64, 0x5A);
    WriteFile(Pak(), broken);

    key::SetKeyFrom(form.PasswordKey(), "two");
    Click("ToolButton9");
    EXPECT_EQ(TakeNotices(),
              (std::vector<Notice>{{"Password is incorrect or container broken.", kError}}));
    EXPECT_FALSE(SafeIsOpen());
    EXPECT_FALSE(SafeIsOpen());  // nothing was loaded

    key::SetKeyFrom(form.PasswordKey(), "one");
    Click("ToolButton9");  // now the payload is read, and fails
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, kError);
    EXPECT_FALSE(SafeIsOpen());
    EXPECT_EQ(form.SafePage1->ListBox->count(), 0);
}

TEST_F(SafePageTest, AddTrimsTheTitleAndRefusesBlankAndTwinTitles) {
    CreateSafe("pw");
    struct Case {
        QString typed;
        std::vector<Notice> notices;
        QString editAfter;  // Edit1 once the command ended
    };
    const Case cases[] = {
        {QStringLiteral("  Mail \t"), {}, QString()},
        {QStringLiteral(" Mail"), {{"Record with same title already exits!", kWarning}}, "Mail"},
        {QStringLiteral("   "), {{"Please, enter title of record!", kInformation}}, QString()},
        {QStringLiteral("mail"), {}, QString()},
        {QStringLiteral("\u0451\u0436"), {}, QString()},        // ёж
        {QStringLiteral("\u0415\u043b\u044c"), {}, QString()},  // Ель
        {QStringLiteral("bank"), {}, QString()},
    };
    for (const auto& c : cases) {
        Add(c.typed);
        EXPECT_EQ(TakeNotices(), c.notices) << c.typed.toStdString();
        EXPECT_EQ(form.SafePage1->Edit[1]->text(), c.editAfter) << c.typed.toStdString();
    }
    // Case does not split the list; Ё files after Е.
    EXPECT_EQ(Lines(), (QStringList{"bank", "Mail", "mail", "\u0415\u043b\u044c", "\u0451\u0436"}));
    EXPECT_EQ(Records().size(), 5u);
}

TEST_F(SafePageTest, ChangeStoresTitlesAsTypedAndTwinsReachTheFirstSlot) {
    CreateSafe("pw");
    Add("A", "login of A");
    Add("B", "login of B");
    Select(1);
    EXPECT_EQ(form.SafePage1->Edit[2]->text(), QStringLiteral("login of B"));
    form.SafePage1->Edit[1]->setText("A");
    Click("ToolButton14");
    EXPECT_EQ(Lines(), (QStringList{"A", "A"}));
    EXPECT_TRUE(dialogs.notices.empty());
    for (int row : {0, 1}) {
        Select(row);
        EXPECT_EQ(form.SafePage1->Edit[2]->text(), QStringLiteral("login of A")) << row;
    }
    form.SafePage1->Edit[1]->setText("");
    Click("ToolButton14");
    EXPECT_EQ(Lines(), (QStringList{"", "A"}));
    Select(1);
    EXPECT_EQ(form.SafePage1->Edit[2]->text(), QStringLiteral("login of B"));
}

TEST_F(SafePageTest, DeleteAndChangeWithoutASelectionDoNothing) {
    CreateSafe("pw");
    Add("A", "a");
    form.SafePage1->Edit[1]->setText("typed");
    for (const char* command : {"ToolButton13", "ToolButton14"}) {
        Click(command);
        EXPECT_EQ(Lines(), QStringList{"A"}) << command;
        EXPECT_EQ(form.SafePage1->Edit[1]->text(), QStringLiteral("typed")) << command;
    }
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_EQ(safe::ReadField(Records()[0], SafeField::Login), "a");
}

TEST_F(SafePageTest, DeletedSlotsStayUntilPacked) {
    CreateSafe("pw");
    for (const char* title : {"one", "two", "three"})
        Add(title);
    Select(2);  // "two" (the list reads one, three, two)
    Click("ToolButton13");
    EXPECT_EQ(Lines(), (QStringList{"one", "three"}));
    Click("ToolButton11");
    EXPECT_EQ(SlotsOnDisk(), 3);
    Click("ToolButton9");
    EXPECT_EQ(Lines(), (QStringList{"one", "three"}));
    EXPECT_EQ(Records().size(), 3u);
    Click("Packsafe1");
    Click("Packsafe1");  // nothing left to pack: the same notice
    const Notice packed{"Safe was packed. You can save it now.", kInformation};
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{packed, packed}));
    EXPECT_EQ(Records().size(), 2u);
    Click("ToolButton11");
    EXPECT_EQ(SlotsOnDisk(), 2);
}

TEST_F(SafePageTest, NewPasswordCancelledKeepsTheFileAndTheRecords) {
    CreateSafe("old");
    Add("kept");
    Click("ToolButton11");
    const Bytes before = ReadFile(Pak());

    AnswerDialog(QString());
    Click("ToolButton15");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Operation aborted.", kError}}));
    EXPECT_EQ(ReadFile(Pak()), before);
    EXPECT_EQ(form.SafePage1->ListBox->count(), 0);
    EXPECT_TRUE(SafeIsOpen());
    Click("ToolButton9");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Please, set password before.", kWarning}}));
    key::SetKeyFrom(form.PasswordKey(), "other");
    Click("ToolButton9");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Please, close safe before.", kWarning}}));
    Click("ToolButton11");  // the records loaded under "old" go under "other"
    EXPECT_EQ(Head(8), TagOf("other"));
    Click("ToolButton9");
    EXPECT_EQ(Lines(), QStringList{"kept"});
}

TEST_F(SafePageTest, NewPasswordCompletedReEnciphersTheContainer) {
    Click("ToolButton15");
    EXPECT_EQ(TakeNotices(),
              (std::vector<Notice>{{"Please, set current password before.", kError}}));
    key::SetKeyFrom(form.PasswordKey(), "old");
    Click("ToolButton15");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Please, create new container.", kError}}));
    dialogs.confirmAnswers = {true};
    Click("ToolButton9");
    Add("kept");
    Click("ToolButton15");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Please, close safe before.", kWarning}}));
    Click("ToolButton11");

    AnswerDialog(QStringLiteral("new"));
    Click("ToolButton15");
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_EQ(Head(8), TagOf("new"));
    EXPECT_TRUE(SafeIsOpen());
    EXPECT_EQ(Lines(), QStringList{"kept"});
    Click("ToolButton11");
    key::SetKeyFrom(form.PasswordKey(), "old");
    Click("ToolButton9");
    EXPECT_EQ(TakeNotices(),
              (std::vector<Notice>{{"Password is incorrect or container broken.", kError}}));
}

TEST_F(SafePageTest, DestroyNeedsNoPasswordButAClosedSafe) {
    Click("DeleteContainer1");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Container not exists.", kError}}));
    CreateSafe("pw");
    Click("DeleteContainer1");
    EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Please, close safe before.", kWarning}}));
    Click("ToolButton11");
    form.PasswordKey().reset();

    dialogs.confirmAnswers = {false, true};
    Click("DeleteContainer1");
    EXPECT_TRUE(std::filesystem::exists(Pak()));
    Click("DeleteContainer1");
    EXPECT_EQ(dialogs.questions,
              (std::vector<std::string>{"Safe not exists. Create empty safe now?",
                                        "Really delete and destroy container?",
                                        "Really delete and destroy container?"}));
    EXPECT_FALSE(std::filesystem::exists(Pak()));
    dialogs.questions.clear();
    CreateSafe("pw");
    EXPECT_EQ(dialogs.questions,
              (std::vector<std::string>{"Safe not exists. Create empty safe now?"}));
}

// Another program (a backup, a sync tool) holding safe.pak open: destroying it
// is refused with the open error and the container stays whole.
TEST_F(SafePageTest, DestroyRefusesAContainerAnotherProgramHoldsOpen) {
    CreateSafe("pw");
    Click("ToolButton11");
    form.PasswordKey().reset();
    const Bytes before = ReadFile(Pak());
    {
        Holder other(Pak(), false);
        dialogs.confirmAnswers = {true};
        Click("DeleteContainer1");
    }
    EXPECT_EQ(TakeNotices(),
              (std::vector<Notice>{
                  {"Cannot open \"" + Pak() + "\": it is in use by another program", kError}}));
    EXPECT_EQ(ReadFile(Pak()), before);
}

TEST_F(SafePageTest, PasswordResetWhileOpenThenAnotherOneSaves) {
    CreateSafe("one");
    Add("rec");
    Click("Reset1");  // reset
    for (const char* command :
         {"ToolButton11", "ToolButton12", "ToolButton13", "ToolButton14", "Packsafe1"}) {
        Click(command);
        EXPECT_EQ(TakeNotices(), (std::vector<Notice>{{"Please, set password before.", kWarning}}))
            << command;
    }
    key::SetKeyFrom(form.PasswordKey(), "two");
    Click("ToolButton11");
    EXPECT_EQ(Head(8), TagOf("two"));
    EXPECT_FALSE(SafeIsOpen());
    Click("ToolButton9");
    EXPECT_EQ(Lines(), QStringList{"rec"});
}

// Only No, or Yes with the safe saved, lets the program end. Cancel (the real
// box gives it for Escape and its close button too), a save refused for want of
// a password and a save that fails keep it running with the records intact,
// and the user can try again.
TEST_F(SafePageTest, ExitQuestion) {
    using core::Answer;
    const Notice noPassword{"Please, set password before.", kWarning};
    struct Case {
        const char* name;
        Answer answer;
        bool resetFirst;
        bool saveFails;
        bool ends;
        int32_t slotsAfter;
        std::vector<Notice> notices;
    };
    const Case cases[] = {
        {"yes", Answer::Yes, false, false, true, 1, {}},
        {"no", Answer::No, false, false, true, 0, {}},
        {"cancel", Answer::Cancel, false, false, false, 0, {}},
        {"yes after a reset", Answer::Yes, true, false, false, 0, {noPassword}},
        {"yes and the save fails", Answer::Yes, false, true, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Pak());
        random::SeedGlobalRandom();
        FakeDialogs boxes;
        TForm2 window(boxes);
        key::SetKeyFrom(window.PasswordKey(), "pw");
        boxes.confirmAnswers = {true};
        window.SafePage1->ToolButton9->trigger();
        window.SafePage1->Edit[1]->setText("rec");
        window.SafePage1->ToolButton12->trigger();
        if (c.resetFirst)
            window.ToolButton2Click();
        if (c.saveFails)  // the look for changes reads the 12 bytes; the save's write fails
            io.emplace().FailAfterBytes(12, Pak());
        boxes.threeWayAnswers = {c.answer};
        boxes.questions.clear();
        window.show();
        EXPECT_EQ(window.close(), c.ends);
        io.reset();
        EXPECT_EQ(
            boxes.questions,
            (std::vector<std::string>{"Safe is open. Maybe save it and close before exiting?"}));
        EXPECT_EQ(SlotsOnDisk(), c.slotsAfter);
        if (c.saveFails) {
            ASSERT_EQ(boxes.notices.size(), 1u);
            EXPECT_EQ(boxes.notices[0].second, kError);
        } else {
            EXPECT_EQ(boxes.notices, c.notices);
        }
        if (c.ends)
            continue;
        // Still running: the safe open, its record listed, and the next try saves it.
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(SafeIsOpen(window));
        ASSERT_TRUE(Found(window, "rec"));
        EXPECT_EQ(window.SafePage1->ListBox->count(), 1);
        key::SetKeyFrom(window.PasswordKey(), "pw");
        boxes.threeWayAnswers = {Answer::Yes};
        EXPECT_TRUE(window.close());
        EXPECT_EQ(SlotsOnDisk(), 1);
    }
    // A closed safe asks nothing.
    random::SeedGlobalRandom();
    FakeDialogs boxes;
    TForm2 window(boxes);
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(boxes.questions.empty());
}

// The real box: Escape and its close button answer Cancel.
TEST_F(SafePageTest, TheThreeAnswerBoxTakesEscapeAndItsCloseButtonAsCancel) {
    QtDialogs real;
    enum class Way { Escape, CloseButton, Yes, No };
    const std::pair<Way, core::Answer> cases[] = {
        {Way::Escape, core::Answer::Cancel},
        {Way::CloseButton, core::Answer::Cancel},
        {Way::Yes, core::Answer::Yes},
        {Way::No, core::Answer::No},
    };
    for (const auto& [way, expected] : cases) {
        std::function<void()> answer;
        answer = [&answer, way = way] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, answer);
                return;
            }
            switch (way) {
                case Way::Escape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
                case Way::CloseButton:
                    box->close();
                    break;
                case Way::Yes:
                    box->button(QMessageBox::Yes)->click();
                    break;
                case Way::No:
                    box->button(QMessageBox::No)->click();
                    break;
            }
        };
        QTimer::singleShot(10, answer);
        EXPECT_EQ(real.AskYesNoCancel(safe::kExitQuestion), expected) << static_cast<int>(way);
    }
}

// "New password" whose reload after the good save fails: the records and the
// saved file are intact, and the safe is open only once a reload succeeded.
TEST_F(SafePageTest, NewPasswordWhoseReloadFailsKeepsTheRecords) {
    CreateSafe("old");
    Add("kept", "login");
    Click("ToolButton11");
    const auto size = static_cast<int64_t>(ReadFile(Pak()).size());
    // Armed as the new password is given: after the look for changes (which
    // reads the file whole) and the save (as long, the records being the same),
    // the reload's first read fails.
    std::function<void()> answer;
    answer = [this, &answer, size, path = Pak()] {
        auto* dialog = qobject_cast<TForm3*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, answer);
            return;
        }
        io.emplace().FailAfterBytes(2 * size, path);
        dialog->Edit1->setText(QStringLiteral("new"));
        dialog->Edit2->setText(QStringLiteral("new"));
        dialog->Button1->click();
    };
    QTimer::singleShot(10, answer);
    Click("ToolButton15");
    io.reset();
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, kError);
    EXPECT_NE(notices[0].first.find("safe.pak"), std::string::npos) << notices[0].first;
    EXPECT_FALSE(SafeIsOpen());
    EXPECT_EQ(Head(8), TagOf("new"));
    Click("ToolButton9");
    EXPECT_TRUE(SafeIsOpen());
    ASSERT_TRUE(Found("kept"));
    EXPECT_EQ(safe::ReadField(*Found("kept"), SafeField::Login), "login");
    EXPECT_EQ(Lines(), QStringList{"kept"});
}

// A record the command line adds while the page has the safe open is neither
// lost nor overwritten without the user's answer; the answer is logged.
TEST_F(SafePageTest, ASafeChangedUnderneathIsNeverOverwrittenSilently) {
    CreateSafe("pw");
    Add("window");
    const auto added = CliAdd("from the command line");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const Bytes changed = ReadFile(Pak());

    dialogs.confirmAnswers = {false};  // the default: keep this window's records unsaved
    Click("ToolButton11");
    EXPECT_EQ(dialogs.questions.back(), safe::kChangedQuestion);
    EXPECT_EQ(ReadFile(Pak()), changed);
    EXPECT_TRUE(SafeIsOpen());
    EXPECT_EQ(Lines(), QStringList{"window"});
    EXPECT_NE(form.EncryptionPage1->Memo->toPlainText().indexOf("changed by another program"), -1);
    EXPECT_NE(form.EncryptionPage1->Memo->toPlainText().indexOf("Answered No"), -1);

    dialogs.confirmAnswers = {true};
    Click("ToolButton11");
    EXPECT_FALSE(SafeIsOpen());
    EXPECT_NE(form.EncryptionPage1->Memo->toPlainText().indexOf("Answered Yes"), -1);
    Click("ToolButton9");
    EXPECT_EQ(Lines(), QStringList{"window"});

    // Unchanged since it was opened: saved without a question.
    const auto questions = dialogs.questions.size();
    Add("second");
    Click("ToolButton11");
    EXPECT_EQ(dialogs.questions.size(), questions);
    EXPECT_EQ(SlotsOnDisk(), 2);
}

// The question is asked with the safe's lock free, so that no other program
// waits on the user; a change made while it is open is asked about again.
TEST_F(SafePageTest, TheChangedQuestionHoldsNoLockAndAChangeMeanwhileIsAskedAgain) {
    struct Asking : FakeDialogs {
        std::function<void()> whileAsked;
        bool Confirm(const std::string& question) override {
            if (whileAsked)
                std::exchange(whileAsked, nullptr)();
            return FakeDialogs::Confirm(question);
        }
    };
    Asking boxes;
    TForm2 window(boxes);
    key::SetKeyFrom(window.PasswordKey(), "pw");
    boxes.confirmAnswers = {true};
    window.SafePage1->ToolButton9->trigger();
    window.SafePage1->Edit[1]->setText("window");
    window.SafePage1->ToolButton12->trigger();
    ASSERT_EQ(CliAdd("first").exitCode, 0);
    bool lockFree = false;
    boxes.whileAsked = [&] {
        lockFree =
            platform::FileLock::Acquire(Pak() + ".lock", std::chrono::milliseconds(0)).has_value();
        const auto second = CliAdd("second");
        EXPECT_EQ(second.exitCode, 0) << second.err;
    };
    boxes.confirmAnswers = {true, false};  // Yes to the first change, No to the one after it
    window.SafePage1->ToolButton11->trigger();
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(boxes.questions,
              (std::vector<std::string>{"Safe not exists. Create empty safe now?",
                                        safe::kChangedQuestion, safe::kChangedQuestion}));
    EXPECT_TRUE(SafeIsOpen(window));
    EXPECT_EQ(SlotsOnDisk(), 2);  // both records of the command line, nothing overwritten
}

// The picker shows the stored wall-clock time in UTC: in a daylight-saving gap
// of the local zone it is not moved, and showing a record and changing it keeps
// its value to the bit, whatever the picker's minutes can hold.
TEST_F(SafePageTest, CreatedRoundTripsThroughThePicker) {
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    CreateSafe("pw");
    Add("A");
    struct Case {
        double created;
        QString shown;
    };
    const Case cases[] = {
        {45000.5, QStringLiteral("03.15.2023 12:00")},
        {-1.25, QStringLiteral("12.29.1899 06:00")},
        {45011.09375, QStringLiteral("03.26.2023 02:15")},  // Berlin's clocks skip 02:00-03:00
        {45000.123456789, QStringLiteral("03.15.2023 02:57")},
    };
    auto* picker = form.SafePage1->DateTimePicker1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created);
        SetCreated("A", c.created);
        Select(0);
        EXPECT_EQ(picker->text(), c.shown);
        Click("ToolButton14");
        EXPECT_EQ(std::bit_cast<uint64_t>(safe::ReadCreated(*Found("A"))),
                  std::bit_cast<uint64_t>(c.created));
        // The user picks the next minute: the value is read off the picker.
        Select(0);
        picker->setDateTime(picker->dateTime().addSecs(60));
        Click("ToolButton14");
        const double minute = c.created < 0 ? -1.0 / 1440 : 1.0 / 1440;
        EXPECT_NEAR(safe::ReadCreated(*Found("A")), c.created + minute, 1e-7);
    }
    if (oldZone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The stored title is cut to 255 bytes: a longer one must not become a twin.
TEST_F(SafePageTest, LongTitlesCannotMakeTwins) {
    CreateSafe("pw");
    const QString base(255, QLatin1Char('a'));
    Add(base + QStringLiteral("first"));
    EXPECT_TRUE(TakeNotices().empty());
    for (const QString& typed : {base, base + QStringLiteral("second")}) {
        Add(typed);
        EXPECT_EQ(TakeNotices(),
                  (std::vector<Notice>{{"Record with same title already exits!", kWarning}}));
    }
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(SafePageTest, RecordsTypedInComeBackAfterARestart) {
    const QString texts[] = {
        QStringLiteral("\u041f\u043e\u0447\u0442\u0430 Mail"),  // Почта
        QStringLiteral("\u0438\u0432\u0430\u043d"),
        QStringLiteral("p@ss \u0416"),
        QStringLiteral("first line\nsecond \u0451\u0436\n\nlast"),
        QStringLiteral("one\ntwo"),
        QStringLiteral("https://example.org"),
        QStringLiteral("me@example.org"),
        QStringLiteral("+7 000"),
        QStringLiteral("Pet?"),
        QStringLiteral("\u041a\u043e\u0442"),
        QStringLiteral("me"),
        QStringLiteral("subject"),
        QStringLiteral("replacement\u00a0nbsp"),
    };
    {
        CreateSafe("pw");
        for (int n : {1, 2, 3})
            form.SafePage1->Edit[n]->setText(texts[n - 1]);
        for (int n = 4; n <= 11; ++n)
            form.SafePage1->Edit[n]->setText(texts[n + 1]);
        form.SafePage1->Memo1->setPlainText(texts[3]);
        form.SafePage1->Memo2->setPlainText(texts[4]);
        Click("ToolButton12");
        ASSERT_TRUE(dialogs.notices.empty());
        const auto stored = Found("\xCF\xEE\xF7\xF2\xE0 Mail");
        ASSERT_TRUE(stored);
        EXPECT_EQ(safe::ReadField(*stored, SafeField::Description), "one\r\ntwo");
        EXPECT_EQ(safe::ReadField(*stored, SafeField::OtherInfo),
                  "first line\r\nsecond \xB8\xE6\r\n\r\nlast");
        Click("ToolButton11");
    }
    FakeDialogs boxes;
    TForm2 restarted(boxes);
    key::SetKeyFrom(restarted.PasswordKey(), "pw");
    restarted.SafePage1->ToolButton9->trigger();
    ASSERT_EQ(restarted.SafePage1->ListBox->count(), 1);
    EXPECT_EQ(restarted.SafePage1->ListBox->item(0)->text(), texts[0]);
    restarted.SafePage1->ListBox->setCurrentRow(0);
    for (int n : {1, 2, 3})
        EXPECT_EQ(restarted.SafePage1->Edit[n]->text(), texts[n - 1]) << n;
    for (int n = 4; n <= 11; ++n)
        EXPECT_EQ(restarted.SafePage1->Edit[n]->text(), texts[n + 1]) << n;
    EXPECT_EQ(restarted.SafePage1->Memo1->toPlainText(), texts[3]);
    EXPECT_EQ(restarted.SafePage1->Memo2->toPlainText(), texts[4]);
    // The picker shows the local wall-clock time as a time without zone (UTC).
    const QDateTime created = restarted.SafePage1->DateTimePicker1->dateTime();
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(created.secsTo(QDateTime(now.date(), now.time(), Qt::UTC))), 120);
    EXPECT_TRUE(boxes.notices.empty());
}

TEST_F(SafePageTest, TextOutsideTheCodePageIsRefusedAndNothingStored) {
    CreateSafe("pw");
    Add("A");
    Select(0);
    form.SafePage1->Edit[7]->setText(QStringLiteral("\u65e5\u672c"));  // not in Windows-1251
    for (const char* command : {"ToolButton12", "ToolButton14"}) {
        form.SafePage1->Edit[1]->setText(QStringLiteral("B"));
        Click(command);
        EXPECT_EQ(TakeNotices(),
                  (std::vector<Notice>{{"The field \"Secret question\" holds a character that "
                                        "code page Windows-1251 cannot hold; nothing was stored.",
                                        kWarning}}))
            << command;
    }
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_EQ(Lines(), QStringList{"A"});
}

TEST_F(SafePageTest, CopiedSecretsLeaveTheClipboard) {
    ShowFocused();
    CreateSafe("pw");
    Add("A", QStringLiteral("login \u0416"), QStringLiteral("secret"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    form.SafePage1->Clipboard().SetDelay(10);
    Click("CopyPassword1");  // nothing selected: nothing copied
    EXPECT_NE(clipboard->text(), QStringLiteral("secret"));
    Select(0);
    Click("CopyPassword1");
    EXPECT_EQ(clipboard->text(), QStringLiteral("secret"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard->text().isEmpty(); }));

    // Something the user copied since stays; the program's end takes ours away.
    form.SafePage1->Clipboard().SetDelay(ClipboardGuard::kDefaultDelayMs);
    Click("CopyLogin1");
    EXPECT_EQ(clipboard->text(), QStringLiteral("login \u0416"));
    clipboard->setText(QStringLiteral("mine"));
    form.SafePage1->Clipboard().Clear();
    EXPECT_EQ(clipboard->text(), QStringLiteral("mine"));
    Click("CopyLogin1");
    dialogs.confirmAnswers = {false};
    form.show();
    form.close();
    EXPECT_TRUE(clipboard->text().isEmpty());
}

// What the clipboard holds: a secret carries the hint that keeps it out of
// clipboard histories; cleared, it is empty text, not an empty clipboard, which
// a desktop's clipboard manager would fill again with its saved copy.
TEST_F(SafePageTest, ASecretIsCopiedWithTheHintAndReplacedByEmptyText) {
    ShowFocused();
    CreateSafe("pw");
    Add("A", QStringLiteral("me"), QStringLiteral("secret"));
    Select(0);
    Click("CopyPassword1");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("secret"));
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

    form.SafePage1->Clipboard().Clear();
    data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasText());
    EXPECT_TRUE(data->text().isEmpty());
    EXPECT_FALSE(data->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
}

// While no window of the program has the focus (a compositor would ignore the
// change), the clear waits for it and the status panel says so.
TEST_F(SafePageTest, TheClearWaitsForTheFocus) {
    enum class Then { FocusBack, OtherCopyThenFocusBack, ProgramEnds };
    struct Case {
        const char* what;
        Then then;
        QString clipboardAfter, statusAfter;
    };
    const Case cases[] = {
        {"the window gets the focus back", Then::FocusBack, {}, "Clipboard cleared"},
        {"the user copied something else meanwhile", Then::OtherCopyThenFocusBack, "mine", "Done"},
        {"the program ends first", Then::ProgramEnds, {}, "Clipboard clears when focused"},
    };
    ShowFocused();
    CreateSafe("pw");
    Add("A", QStringLiteral("me"), QStringLiteral("secret"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    ClipboardGuard& guard = form.SafePage1->Clipboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowFocused();
        form.StatusPanel1->setText(QStringLiteral("Done"));
        Select(0);
        Click("CopyPassword1");
        DropFocus();
        // The delay ends now, with the focus surely gone, however slow the machine.
        guard.Clear();
        ASSERT_TRUE(guard.Deferred());
        EXPECT_EQ(clipboard->text(), QStringLiteral("secret"));
        EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Clipboard clears when focused"));
        switch (c.then) {
            case Then::OtherCopyThenFocusBack:
                clipboard->setText(QStringLiteral("mine"));
                [[fallthrough]];
            case Then::FocusBack:
                ShowFocused();
                break;
            case Then::ProgramEnds:
                dialogs.confirmAnswers = {false};
                form.close();
                break;
        }
        EXPECT_FALSE(guard.Deferred());
        EXPECT_EQ(clipboard->text(), c.clipboardAfter);
        EXPECT_EQ(form.StatusPanel1->text(), c.statusAfter);
    }
}

// Tab leaves a note as it leaves an entry, so that nothing the user did not
// mean is stored with the record; Ctrl+Tab types the tab a note may need.
TEST_F(SafePageTest, TheNotesPassTabOnAndCtrlTabTypesATab) {
    ShowFocused();
    form.PageControl1->setCurrentWidget(form.SafePage1);
    QPlainTextEdit* memo1 = form.SafePage1->Memo1;
    QPlainTextEdit* memo2 = form.SafePage1->Memo2;
    struct Case {
        QPlainTextEdit* from;
        Qt::KeyboardModifiers modifiers;
        QWidget* focusAfter;
        QString memoAfter;
    };
    const Case cases[] = {
        {memo1, Qt::NoModifier, memo2, "ab"},
        {memo2, Qt::ShiftModifier, memo1, "ab"},
        {memo1, Qt::ControlModifier, memo1, "a\tb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from->objectName().toStdString() + " " +
                     std::to_string(c.modifiers.toInt()));
        c.from->setPlainText(QStringLiteral("ab"));
        c.from->moveCursor(QTextCursor::Start);
        c.from->moveCursor(QTextCursor::NextCharacter);
        c.from->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.from->hasFocus(); }));
        QTest::keyClick(c.from, c.modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                        c.modifiers);
        EXPECT_TRUE(c.focusAfter->hasFocus());
        EXPECT_EQ(c.from->toPlainText(), c.memoAfter);
        EXPECT_EQ(form.SafePage1->PageControl2->currentIndex(), 0);
    }
}

// The inner pages are flat buttons: the shown page's held down, one press, by
// mouse or keyboard, shows another; a page shown by the program presses its own.
TEST_F(SafePageTest, TheInnerPagesAreChosenWithFlatButtons) {
    ShowFocused();
    form.PageControl1->setCurrentWidget(form.SafePage1);
    QTabWidget* pages = form.SafePage1->PageControl2;
    EXPECT_FALSE(pages->tabBar()->isVisible());
    QList<QToolButton*> buttons;
    for (int index = 0; index < pages->count(); ++index) {
        auto* button =
            form.SafePage1->findChild<QToolButton*>(QStringLiteral("PageButton%1").arg(index));
        ASSERT_NE(button, nullptr) << index;
        EXPECT_EQ(button->text(), pages->tabText(index));
        EXPECT_TRUE(button->autoRaise());
        EXPECT_TRUE(button->isVisible());
        EXPECT_LT(button->mapTo(form.SafePage1, QPoint(0, 0)).y(),
                  pages->mapTo(form.SafePage1, QPoint(0, 0)).y());
        buttons << button;
    }
    auto pressed = [&] {
        std::vector<bool> down;
        for (QToolButton* button : buttons) {
            down.push_back(button->isChecked());
        }
        return down;
    };
    EXPECT_EQ(pressed(), (std::vector<bool>{true, false}));
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(pressed(), (std::vector<bool>{false, true}));
    QTest::mouseClick(buttons[1], Qt::LeftButton);  // pressed again it stays down
    EXPECT_EQ(pressed(), (std::vector<bool>{false, true}));
    buttons[0]->setFocus();
    QTest::keyClick(buttons[0], Qt::Key_Space);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pressed(), (std::vector<bool>{true, false}));
    pages->setCurrentIndex(1);
    EXPECT_EQ(pressed(), (std::vector<bool>{false, true}));
    // They come first in the page's tab order, before the shown page's controls.
    for (int index : {1, 0}) {
        pages->setCurrentIndex(index);
        buttons[1]->setFocus();
        QTest::keyClick(buttons[1], Qt::Key_Tab);
        QWidget* first =
            index == 0 ? static_cast<QWidget*>(form.SafePage1->ListBox) : form.SafePage1->Edit[4];
        EXPECT_TRUE(first->hasFocus()) << index;
    }
}

TEST_F(SafePageTest, ImportAndExportMoveRecordsThroughCsvFiles) {
    auto* importItem = form.findChild<QAction*>(QStringLiteral("ImportCsv1"));
    auto* exportItem = form.findChild<QAction*>(QStringLiteral("ExportCsv1"));
    ASSERT_TRUE(importItem && exportItem);
    form.MenuPasswordSafe->aboutToShow();
    EXPECT_FALSE(importItem->isEnabled());
    EXPECT_FALSE(exportItem->isEnabled());

    CreateSafe("pw");
    Add("Shop", "bob", "pw");  // the same account as the file's Shop row
    form.MenuPasswordSafe->aboutToShow();
    EXPECT_TRUE(importItem->isEnabled());
    const std::string csv = home.Path("chrome.csv");
    WriteFile(csv,
              "name,url,username,password\n"
              "Shop,https://shop.example,bob,pw\n"
              ",https://forum.example/x,ann,\"p,w\"\n");
    dialogs.pickAnswers = {csv};
    Click("ImportCsv1");
    EXPECT_EQ(Lines(), (QStringList{"forum.example", "Shop"}));
    const QString log = form.EncryptionPage1->Memo->toPlainText();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Skipped: line 2, a record titled Shop has the same login and password")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Imported 1, skipped 1, refused 0.")))
        << log.toStdString();
    EXPECT_EQ(
        TakeNotices(),
        (std::vector<Notice>{{"Imported 1, skipped 1, refused 0. The log names every row left "
                              "out. \"Save and close\" stores the new records.",
                              kInformation}}));

    // Export asks first; No writes nothing.
    const std::string out = home.Path("out.csv");
    dialogs.confirmAnswers = {false};
    dialogs.pickAnswers = {out};
    Click("ExportCsv1");
    EXPECT_FALSE(std::filesystem::exists(out));
    dialogs.confirmAnswers = {true};
    Click("ExportCsv1");
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const Bytes exported = ReadFile(out);
    EXPECT_NE(std::string(exported.begin(), exported.end()).find("\"p,w\""), std::string::npos);

    // A link at the target is refused and left as it is.
    const std::string link = home.Path("link.csv");
    std::filesystem::create_symlink(csv, link);
    dialogs.confirmAnswers = {true};
    dialogs.pickAnswers = {link};
    TakeNotices();
    Click("ExportCsv1");
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].first.find("symbolic link"), std::string::npos) << notices[0].first;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace quenzel::app

namespace quenzel::app {
namespace {

// The focus makes the first record current without selecting it; in a list of
// one, Down or Up then selects it, so that Ctrl+C copies its password.
TEST_F(SafePageTest, UpOrDownSelectsTheOnlyRecord) {
    ShowFocused();
    form.PageControl1->setCurrentWidget(form.SafePage1);
    CreateSafe("pw");
    QListWidget* list = form.SafePage1->ListBox;
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        SCOPED_TRACE(key);
        clipboard->clear();
        Add(key == Qt::Key_Down ? "Mail" : "Bank", "me", "secret");
        if (key == Qt::Key_Up) {
            Select(0);
            Click("ToolButton13");  // the first record goes: one is left, unselected
        }
        ASSERT_EQ(list->count(), 1);
        form.SafePage1->Edit[1]->setFocus(Qt::TabFocusReason);
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->selectedItems().isEmpty());
        QTest::keyClick(list, key);
        ASSERT_EQ(list->selectedItems().size(), 1);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), QStringLiteral("secret"));
    }
}

}  // namespace
}  // namespace quenzel::app

namespace quenzel::app {
namespace {

// Add, Change and Delete each say in the log which record they touched.
TEST_F(SafePageTest, RecordCommandsLogTheRecordTheyTouched) {
    CreateSafe("pw");
    form.EncryptionPage1->Memo->clear();
    Add(QStringLiteral("Mail \u0416"), "me", "secret");
    Select(0);
    form.SafePage1->Edit[2]->setText(QStringLiteral("you"));
    Click("ToolButton14");
    Select(0);
    Click("ToolButton13");
    QStringList lines;
    for (const QString& line :
         form.EncryptionPage1->Memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        lines << line.mid(12);  // after the time
    }
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Record added: Mail \u0416"),
                                  QStringLiteral("Record changed: Mail \u0416"),
                                  QStringLiteral("Record deleted: Mail \u0416")}));
}

// Records changed in memory show in the title and the status panel until a
// save writes them; opening the safe again shows nothing to save.
TEST_F(SafePageTest, UnsavedChangesShowUntilTheSafeIsWritten) {
    auto shows = [this](bool unsaved) {
        EXPECT_EQ(form.windowTitle(),
                  unsaved ? QStringLiteral("Quenzel *") : QStringLiteral("Quenzel"));
        if (unsaved) {
            EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Unsaved changes"));
        }
    };
    CreateSafe("pw");
    shows(false);
    Add(QStringLiteral("Mail"), "me", "secret");
    shows(true);
    Click("ToolButton11");  // Save and close
    shows(false);
    Click("ToolButton9");
    shows(false);
    Select(0);
    Click("ToolButton13");  // Delete
    shows(true);
    Click("ToolButton11");
    shows(false);
    Click("ToolButton9");
    EXPECT_TRUE(Lines().isEmpty());
}

}  // namespace
}  // namespace quenzel::app
