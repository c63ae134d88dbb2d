#include "safe/HeldRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <random>

#include "safe/RecordStore.h"
#include "safe/Safe.h"
#include "safe/SlotBuffer.h"

namespace quenzel::testing {
namespace {

using safe::SafeField;
using safe::SafeRecord;
constexpr std::size_t kSlot = safe::kSafeRecordSize;

std::string Bytes(const uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A record held by its used bytes gives back its slot byte for byte, whatever
// lies in it, reads as the slot reads, and costs no more than its non-zero bytes.
TEST(HeldRecordTest, HoldsTheUsedBytesAndGivesTheSlotBack) {
    std::mt19937 rng(5);
    struct Case {
        const char* name;
        std::function<void(SafeRecord&)> fill;
    };
    const Case cases[] = {
        {"a free slot", [](SafeRecord&) {}},
        {"a record in use",
         [](SafeRecord& r) {
             r.InUse = 1;
             safe::WriteField(r, SafeField::Title, "Mail");
             safe::WriteField(r, SafeField::OtherInfo, "line 1\r\nline 2");
             safe::WriteCreated(r, 45000.5);
         }},
        {"a shorter value over a longer one",
         [](SafeRecord& r) {
             r.InUse = 1;
             safe::WriteField(r, SafeField::Login, "a much longer login");
             safe::WriteField(r, SafeField::Login, "short");
             safe::WriteField(r, SafeField::Description, "long description text");
             safe::WriteField(r, SafeField::Description, "desc");
         }},
        {"a length byte past the text",
         [](SafeRecord& r) {
             r.InUse = 1;
             r.Password[0] = 200;
             std::memcpy(r.Password + 1, "abc", 3);
             r.Title[0] = 7;  // only zeros behind it
         }},
        {"zero bytes inside the fields",
         [](SafeRecord& r) {
             r.InUse = 1;
             safe::WriteField(r, SafeField::Phone, std::string("1\0002\0003", 5));
             r.OtherInfo[10] = 'x';  // behind the terminating zero at 0
         }},
        {"every byte set",
         [&rng](SafeRecord& r) {
             auto* bytes = reinterpret_cast<uint8_t*>(&r);
             for (std::size_t i = 0; i < kSlot; ++i) {
                 bytes[i] = static_cast<uint8_t>(rng() % 255 + 1);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        safe::SlotBuffer slot;
        c.fill(*slot);
        safe::SecureBytes held;
        safe::HoldRecord(*slot, held);
        // Each field up to its last non-zero byte, nothing of the zeros after it.
        std::size_t used = 0;
        for (const auto& info : safe::kSafeFields) {
            std::size_t length = info.size;
            while (length > 0 && slot.Bytes()[info.offset + length - 1] == 0) {
                --length;
            }
            used += length;
        }
        EXPECT_EQ(held.size(), safe::HeldRecord::kHeaderSize + used);
        const safe::HeldRecord record({held.data(), held.size()});
        for (const auto& info : safe::kSafeFields) {
            EXPECT_EQ(safe::ReadField(record, info.field), safe::ReadField(*slot, info.field))
                << info.name;
        }
        EXPECT_EQ(std::bit_cast<uint64_t>(safe::ReadCreated(record)),
                  std::bit_cast<uint64_t>(safe::ReadCreated(*slot)));
        EXPECT_EQ(safe::InUse(record), safe::InUse(*slot));
        safe::SlotBuffer back;
        std::memset(back.Bytes(), 0xEE, kSlot);  // every byte must be written
        safe::RestoreRecord(record, *back);
        EXPECT_TRUE(Bytes(back.Bytes(), kSlot) == Bytes(slot.Bytes(), kSlot));

        // A store copies a record of its own even while growing moves its bytes.
        safe::RecordStore store;
        store.Append(*slot);
        for (int i = 0; i < 8; ++i) {
            store.Append(store[0]);
        }
        for (std::size_t i = 0; i < store.size(); ++i) {
            EXPECT_EQ(Bytes(store[i].Bytes().data(), store[i].Bytes().size()),
                      Bytes(held.data(), held.size()))
                << i;
        }
    }
}

// Memory follows what the records hold: short records take little,
// and changing them over and over does not pile up the old versions.
TEST(HeldRecordTest, RecordsCostWhatTheyHoldThroughChanges) {
    safe::Safe held("unused.pak");
    class Texts : public safe::RecordFields {
      public:
        std::string Text(SafeField field) const override {
            return field == SafeField::Title ? title : std::string(40, 'x');
        }
        void SetText(SafeField, const std::string&) override {}
        double Created() const override { return 1; }
        void SetCreated(double) override {}
        std::string title;
    } texts;
    constexpr int kRecords = 400;
    for (int i = 0; i < kRecords; ++i) {
        texts.title = "record " + std::to_string(i);
        held.Add(texts, 1);
    }
    const std::size_t start = held.Records().HeldBytes();
    EXPECT_LT(start, kRecords * 700u) << "a record should cost its texts, not its 84,745 bytes";
    for (int round = 0; round < 8; ++round) {  // several times the store in changes
        for (int i = 0; i < kRecords; i += 3) {
            texts.title = "record " + std::to_string(i);
            ASSERT_TRUE(held.Change(texts.title, texts));
        }
    }
    EXPECT_LT(held.Records().HeldBytes(), 2 * start + (1u << 16));
    EXPECT_EQ(held.CountInUse(), static_cast<std::size_t>(kRecords));
    EXPECT_TRUE(held.Find("record 399"));
}

}  // namespace
}  // namespace quenzel::testing
