#include "safe/Safe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "safe/SlotBuffer.h"

namespace quenzel::testing {
namespace {

using safe::SafeField;
using safe::SafeRecord;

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

class SafeTest : public ::testing::Test {
  protected:
    void Add(const std::string& title, uint8_t inUse = 1) {
        safe::SlotBuffer slot;
        slot->InUse = inUse;
        safe::WriteField(*slot, SafeField::Title, title);
        held.AppendSlot(*slot);
    }
    static ptrdiff_t Slot(std::optional<std::size_t> found) {
        return found ? static_cast<ptrdiff_t>(*found) : -1;
    }
    std::string TitleAt(std::size_t slot) const {
        return safe::ReadField(held.Records()[slot], SafeField::Title);
    }

    safe::Safe held{"unused.pak"};
};

TEST_F(SafeTest, FindReachesTheFirstRecordInUseWithTheExactTitle) {
    Add("A", 0);  // free slots are never found, whatever they hold
    Add("a");
    Add("A");
    Add("A");
    Add("B", 2);
    EXPECT_EQ(Slot(held.Find("A")), 2);
    EXPECT_EQ(Slot(held.Find("a")), 1);
    EXPECT_EQ(Slot(held.Find("B")), -1);
    EXPECT_EQ(Slot(held.Find("A ")), -1);

    EXPECT_TRUE(held.Delete("A"));
    safe::SlotBuffer deleted;
    std::memset(deleted.Bytes(), 0x55, sizeof(SafeRecord));
    safe::RestoreRecord(held.Records()[2], *deleted);
    EXPECT_TRUE(std::all_of(deleted.Bytes(), deleted.Bytes() + sizeof(SafeRecord),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Slot(held.Find("A")), 3);
    EXPECT_FALSE(held.Delete("nothing"));
    EXPECT_EQ(held.Records().size(), 5u);

    // A long title is stored as its first 255 bytes and found by those.
    const std::string longTitle(300, 't');
    Add(longTitle);
    EXPECT_EQ(Slot(held.Find(longTitle)), -1);
    EXPECT_EQ(Slot(held.Find(longTitle.substr(0, 255))), 5);
}

TEST_F(SafeTest, ShowAndStoreMoveEveryFieldBetweenRecordAndPage) {
    Add("first");
    Add("Mail");
    Add("Mail");
    FakeFields typed;
    for (const auto& info : safe::kSafeFields) {
        typed.texts[info.field] = std::string(info.name) + " text";
    }
    typed.texts[SafeField::OtherInfo] = "line 1\r\nline 2";
    typed.created = 45000.25;
    EXPECT_TRUE(held.Change("Mail", typed));

    EXPECT_EQ(safe::ReadField(held.Records()[1], SafeField::Login), "Login text");
    EXPECT_EQ(held.Records()[1].InUseByte(), 1);
    EXPECT_EQ(safe::ReadField(held.Records()[2], SafeField::Login), "");  // the twin is untouched
    // The stored title renames the record; the twin is now the one found.
    EXPECT_EQ(Slot(held.Find("Title text")), 1);
    EXPECT_EQ(Slot(held.Find("Mail")), 2);

    FakeFields shown;
    EXPECT_TRUE(held.Show("Title text", shown));
    EXPECT_EQ(shown.texts, typed.texts);
    EXPECT_EQ(shown.created, 45000.25);

    // Nothing found: neither the page nor any slot changes.
    FakeFields untouched;
    untouched.texts[SafeField::Title] = "keep";
    EXPECT_FALSE(held.Show("missing", untouched));
    EXPECT_EQ(untouched.texts.size(), 1u);
    std::vector<std::string> before;
    for (const safe::HeldRecord record : held.Records()) {
        before.emplace_back(record.Bytes().begin(), record.Bytes().end());
    }
    EXPECT_FALSE(held.Change("missing", typed));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto bytes = held.Records()[i].Bytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), before[i]);
    }
}

TEST_F(SafeTest, PackDropsFreeSlotsAndKeepsOrder) {
    Add("one");
    Add("gone");
    Add("two");
    Add("free", 0);
    Add("three");
    held.Delete("gone");
    held.Pack();
    ASSERT_EQ(held.Records().size(), 3u);
    EXPECT_EQ(TitleAt(0), "one");
    EXPECT_EQ(TitleAt(1), "two");
    EXPECT_EQ(TitleAt(2), "three");
    // Appending after packing grows the block and keeps every slot.
    for (int i = 0; i < 10; ++i) {
        Add("more " + std::to_string(i));
    }
    EXPECT_EQ(TitleAt(2), "three");
    EXPECT_EQ(Slot(held.Find("more 9")), 12);
    held.Clear();
    EXPECT_TRUE(held.Records().empty());
}

TEST_F(SafeTest, TitlesSortWithoutRegardToCase) {
    // Windows-1251: 0xBA is U+0454, 0xDF is U+042F, 0xA8 is U+0401, 0x88 is U+20AC.
    for (const char* title :
         {"beta", "\xBA", "Alpha", "\x88", "alpha", "\xDF", "", "Zed", "\xA8", "beta"}) {
        Add(title);
    }
    Add("free", 0);
    // Case ties go by code point; Ё (0xA8) files right after Е, before Я (0xDF).
    const std::vector<std::string> expected = {"",    "Alpha", "alpha", "beta", "beta",
                                               "Zed", "\xA8",  "\xDF",  "\xBA", "\x88"};
    EXPECT_EQ(held.SortedTitles(), expected);
}

}  // namespace
}  // namespace quenzel::testing
