/*
 * Checks how the safe's page rates passwords, once in a bar beside the entry and once in a report
 * over the whole safe. Each test starts with a fresh container in a temporary directory, opened
 * through the page's own action with scripted answers. Records then go straight into the held
 * safe, and the page's list is refilled from it. From there the tests type, select and trigger as
 * a user would and read the resulting widgets.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "app/forms/TForm2.h"
#include "key/Key.h"
#include "passgen/PasswordStrength.h"
#include "random/GlobalRandom.h"
#include "safe/CreatedTime.h"
#include "safe/SafeCommands.h"
#include "safe/SlotBuffer.h"
#include "support/FakeDialogs.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;
using safe::SafeField;

constexpr const char* kStrong = "Hq8!zR3#uW6$yN1%cJ5";
constexpr const char* kShared = "Vq7#rT2m!Lx9$Wp4&Zk";

// The strength bar and the health report on the real page, in an empty safe.
class SafeHealthPageTest : public ::testing::Test {
  protected:
    // The order matters: the environment must point at the temporary directory and a key must be
    // set before the open action runs, and the queued Yes answers its offer to create a container.
    // The closing assertion keeps a test body from running without a held safe, which Hold
    // dereferences.
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        tempEnv.emplace("TMPDIR", home.Path());
        random::SeedGlobalRandom();
        key::SetKeyFrom(form.PasswordKey(), "pw");
        dialogs.confirmAnswers.push_back(true);  // create the container
        page->ToolButton9->trigger();
        ASSERT_TRUE(page->HeldSafe().has_value());
    }
    void TearDown() override { random::FreeGlobalRandom(); }

    // Skips the page's Add command, so a record can carry any creation time. A created of 0 means
    // now, so day 0 itself cannot be stored through here.
    void Hold(const std::string& title, const std::string& password, double created = 0) {
        safe::SlotBuffer record;
        record->InUse = 1;
        safe::WriteField(*record, SafeField::Title, title);
        safe::WriteField(*record, SafeField::Password, password);
        safe::WriteCreated(*record, created == 0 ? safe::NowCreated() : created);
        page->HeldSafe()->AppendSlot(*record);
        safe::FillList(*page, *page->HeldSafe());
    }

    // Declaration order counts: form takes dialogs by reference and page is read out of form. The
    // directory, declared first, is removed last.
    TempDir home;
    FakeDialogs dialogs;
    TForm2 form{dialogs};
    SafePage* page = form.SafePage1;
    std::optional<ScopedEnv> homeEnv, tempEnv;
};

TEST_F(SafeHealthPageTest, TheBarFollowsThePasswordAsTypedAndAsShown) {
    StrengthBar* bar = page->StrengthBar3;
    QLineEdit* password = page->Edit[3];
    EXPECT_EQ(bar->format(), "");
    QTest::keyClicks(password, "dragon");
    EXPECT_EQ(bar->format(), "Poor");
    // The expected bits come from the estimator itself, so the tooltip is checked against it and
    // not against a fixed number.
    const auto typed = passgen::EstimateStrength("dragon");
    EXPECT_EQ(bar->toolTip(), QString("%1 bits").arg(typed.WholeBits()));
    QTest::keyClicks(password, "!Zq8#rW2$mK7");
    EXPECT_EQ(bar->format(), "Good");
    password->clear();
    EXPECT_EQ(bar->format(), "");
    EXPECT_EQ(bar->accessibleDescription(), "No password");

    // Here the text arrives by selecting a record, without key presses, and the bar must still
    // follow.
    Hold("Guessable", "dragon");
    page->ListBox->setCurrentRow(0);
    EXPECT_EQ(password->text(), "dragon");
    EXPECT_EQ(bar->format(), "Poor");
}

TEST_F(SafeHealthPageTest, TheReportListsTheFindingsAndARowSelectsItsRecord) {
    EXPECT_TRUE(form.MenuPasswordSafe->actions().contains(page->HealthReport1));
    Hold("Clean", kStrong);
    Hold("No password", "");
    Hold("Guessable", "dragon");
    Hold("Mail", kShared);
    Hold("Bank", kShared);
    Hold("Old", "Bm4^sD9*eK2(gT7)fP3", 36526);  // 1 Jan 2000
    form.PageControl1->setCurrentIndex(0);      // the report is asked for from another page
    page->HealthReport1->trigger();
    ASSERT_TRUE(page->HealthReport);
    QTableWidget* rows = page->HealthReport->Findings;

    // Six records give five rows: "Clean" has no finding, while "Mail" and "Bank" each get a row
    // for the one password they share.
    const int bits = passgen::EstimateStrength("dragon").WholeBits();
    const std::pair<QString, QString> expected[] = {
        {"Empty password", "No password"},
        {QString("Poor password (%1 bits)").arg(bits), "Guessable"},
        {"Shared password, group 1 of 2 records", "Mail"},
        {"Shared password, group 1 of 2 records", "Bank"},
        {"Old, created 01.01.2000 00:00", "Old"},
    };
    // Stops on a wrong count, since the loop indexes expected by the table's row.
    ASSERT_EQ(rows->rowCount(), static_cast<int>(std::size(expected)));
    for (int row = 0; row < rows->rowCount(); ++row) {
        EXPECT_EQ(rows->item(row, 0)->text(), expected[row].first) << row;
        EXPECT_EQ(rows->item(row, 1)->text(), expected[row].second) << row;
    }
    EXPECT_EQ(page->HealthReport->Summary->text(),
              "Found: 1 empty password, 1 weak password, 2 records sharing 1 password, 1 record "
              "older than 365 days.");

    // Row 3 is "Bank", which the sorted list shows first, so matching by row number would select
    // the wrong record. Ending on row 1, "Guessable", is what makes the bar read "Poor"
    // afterwards.
    for (int row : {3, 1}) {
        rows->setCurrentCell(row, 1);
        ASSERT_NE(page->ListBox->currentItem(), nullptr);
        EXPECT_EQ(page->ListBox->currentItem()->text(), expected[row].second);
        EXPECT_EQ(page->Edit[1]->text(), expected[row].second);  // the record is shown
        EXPECT_EQ(form.PageControl1->currentWidget(), page);
    }
    EXPECT_EQ(page->StrengthBar3->format(), "Poor");

    page->ToolButton11->trigger();  // closing the safe closes its report
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->HealthReport);
    EXPECT_FALSE(page->HealthReport1->isEnabled());
}

}  // namespace
}  // namespace quenzel::app
