#include "safe/SafeRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace quenzel::testing {
namespace {

using safe::SafeField;
using safe::SafeRecord;
using safe::SafeRecords;

// The page's controls, held in a map.
class FakeFields : public safe::RecordFields {
  public:
    std::string Text(SafeField field) const override {
        auto it = texts.find(field);
        return it == texts.end() ? std::string() : it->second;
    }
    void SetText(SafeField field, const std::string& text) override { texts[field] = text; }
    double Created() const override { return created; }
    void SetCreated(double value) override { created = value; }

    std::map<SafeField, std::string> texts;
    double created = 0;
};

class SafeRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override { safe::ClearSafe(); }
    void TearDown() override { safe::ClearSafe(); }

    static SafeRecord& Add(const std::string& title, uint8_t inUse = 1) {
        auto& record = SafeRecords().AppendZero();
        record.InUse = inUse;
        safe::WriteField(record, SafeField::Title, title);
        return record;
    }
    static ptrdiff_t Slot(const SafeRecord* record) {
        return record ? record - SafeRecords().begin() : -1;
    }
};

TEST_F(SafeRecordsTest, FindReachesTheFirstRecordInUseWithTheExactTitle) {
    Add("A", 0);  // free slots are never found, whatever they hold
    Add("a");
    Add("A");
    Add("A");
    Add("B", 2);
    EXPECT_EQ(Slot(safe::FindRecord("A")), 2);
    EXPECT_EQ(Slot(safe::FindRecord("a")), 1);
    EXPECT_EQ(Slot(safe::FindRecord("B")), -1);
    EXPECT_EQ(Slot(safe::FindRecord("A ")), -1);

    safe::DeleteRecord("A");
    const auto* deleted = reinterpret_cast<const uint8_t*>(&SafeRecords()[2]);
    EXPECT_TRUE(
        std::all_of(deleted, deleted + sizeof(SafeRecord), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Slot(safe::FindRecord("A")), 3);
    safe::DeleteRecord("nothing");
    EXPECT_EQ(SafeRecords().size(), 5u);

    // A long title is stored as its first 255 bytes and found by those.
    const std::string longTitle(300, 't');
    Add(longTitle);
    EXPECT_EQ(Slot(safe::FindRecord(longTitle)), -1);
    EXPECT_EQ(Slot(safe::FindRecord(longTitle.substr(0, 255))), 5);
}

TEST_F(SafeRecordsTest, ShowAndStoreMoveEveryFieldBetweenRecordAndPage) {
    Add("first");
    Add("Mail");
    Add("Mail");
    FakeFields typed;
    for (const auto& info : safe::kSafeFields) {
        typed.texts[info.field] = std::string(info.name) + " text";
    }
    typed.texts[SafeField::OtherInfo] = "line 1\r\nline 2";
    typed.created = 45000.25;
    safe::StoreRecord("Mail", typed);

    EXPECT_EQ(safe::ReadField(SafeRecords()[1], SafeField::Login), "Login text");
    EXPECT_EQ(SafeRecords()[1].InUse, 1);
    EXPECT_EQ(safe::ReadField(SafeRecords()[2], SafeField::Login), "");  // the twin is untouched
    // The stored title renames the record; the twin is now the one found.
    EXPECT_EQ(Slot(safe::FindRecord("Title text")), 1);
    EXPECT_EQ(Slot(safe::FindRecord("Mail")), 2);

    FakeFields shown;
    safe::ShowRecord("Title text", shown);
    EXPECT_EQ(shown.texts, typed.texts);
    EXPECT_EQ(shown.created, 45000.25);

    // Nothing found: neither the page nor any slot changes.
    FakeFields untouched;
    untouched.texts[SafeField::Title] = "keep";
    safe::ShowRecord("missing", untouched);
    EXPECT_EQ(untouched.texts.size(), 1u);
    std::vector<uint8_t> before(SafeRecords().Bytes().begin(), SafeRecords().Bytes().end());
    safe::StoreRecord("missing", typed);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), SafeRecords().Bytes().begin()));
}

TEST_F(SafeRecordsTest, PackDropsFreeSlotsAndKeepsOrder) {
    Add("one");
    Add("gone");
    Add("two");
    Add("free", 0);
    Add("three");
    safe::DeleteRecord("gone");
    safe::PackSafe();
    ASSERT_EQ(SafeRecords().size(), 3u);
    EXPECT_EQ(safe::ReadField(SafeRecords()[0], SafeField::Title), "one");
    EXPECT_EQ(safe::ReadField(SafeRecords()[1], SafeField::Title), "two");
    EXPECT_EQ(safe::ReadField(SafeRecords()[2], SafeField::Title), "three");
    // Appending after packing grows the block and keeps every slot.
    for (int i = 0; i < 10; ++i) {
        Add("more " + std::to_string(i));
    }
    EXPECT_EQ(safe::ReadField(SafeRecords()[2], SafeField::Title), "three");
    EXPECT_EQ(Slot(safe::FindRecord("more 9")), 12);
    safe::ClearSafe();
    EXPECT_TRUE(SafeRecords().empty());
}

TEST_F(SafeRecordsTest, TitlesSortWithoutRegardToCase) {
    // Windows-1251: 0xBA is U+0454, 0xDF is U+042F, 0xA8 is U+0401, 0x88 is U+20AC.
    for (const char* title :
         {"beta", "\xBA", "Alpha", "\x88", "alpha", "\xDF", "", "Zed", "\xA8", "beta"}) {
        Add(title);
    }
    Add("free", 0);
    // Case ties go by code point; Ё (0xA8) files right after Е, before Я (0xDF).
    const std::vector<std::string> expected = {"",    "Alpha", "alpha", "beta", "beta",
                                               "Zed", "\xA8",  "\xDF",  "\xBA", "\x88"};
    EXPECT_EQ(safe::SortedTitles(), expected);
}

}  // namespace
}  // namespace quenzel::testing
