/*
 * Checks the byte layout of a safe record and the text form of its creation time. Values go in
 * through WriteField and WriteCreated, then the tests look both at what the read functions return
 * and at the raw bytes behind them. Two kinds of text field are covered: those with a length byte
 * in front, and those that end at a zero byte or at the end of the field. The expected bytes and
 * offsets pin the layout, so a change to the record's fields shows up here.
 */
#include "safe/SafeRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "safe/CreatedTime.h"

namespace quenzel::testing {
namespace {

using safe::SafeField;
using safe::SafeRecord;

std::unique_ptr<SafeRecord> ZeroRecord() {
    auto record = std::make_unique<SafeRecord>();
    std::memset(record.get(), 0, sizeof(SafeRecord));
    return record;
}

const uint8_t* Raw(const SafeRecord& record) {
    return reinterpret_cast<const uint8_t*>(&record);
}

TEST(SafeRecord, TextsAreCutToWhatTheirFieldHolds) {
    struct Case {
        SafeField field;
        size_t written, kept;
        bool terminator;  // a zero byte follows the text inside the field
    };
    // A length byte counts to 255 at most, so 256 or 300 bytes are cut there. The other fields may
    // be filled to their last byte, and then no zero follows: 16383 bytes in Description leave
    // room for one, 16384 do not.
    const Case cases[] = {
        {SafeField::Title, 0, 0, false},
        {SafeField::Title, 255, 255, false},
        {SafeField::Title, 256, 255, false},
        {SafeField::Replacement, 300, 255, false},
        {SafeField::OtherInfo, 65535, 65535, true},
        {SafeField::OtherInfo, 65536, 65536, false},
        {SafeField::OtherInfo, 65537, 65536, false},
        {SafeField::Description, 16383, 16383, true},
        {SafeField::Description, 16384, 16384, false},
        {SafeField::Description, 16385, 16384, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(safe::FieldInfo(c.field).name) + " " + std::to_string(c.written));
        auto record = ZeroRecord();
        // Neighbours that a write one byte too far would damage.
        std::memset(record.get(), 0x5A, sizeof(SafeRecord));
        std::string text(c.written, 'q');
        // Cycling letters reveal a shifted copy, which a text of one repeated letter would hide.
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char>('a' + i % 26);
        }
        safe::WriteField(*record, c.field, text);
        EXPECT_EQ(safe::ReadField(*record, c.field), text.substr(0, c.kept));
        const auto& info = safe::FieldInfo(c.field);
        const uint8_t* field = Raw(*record) + info.offset;
        // The first byte of such a field is the length of the kept text, for example 255 after
        // writing 300 bytes.
        if (!info.zeroTerminated) {
            EXPECT_EQ(field[0], c.kept);
        } else if (c.terminator) {
            EXPECT_EQ(field[c.kept], 0);
        }
        // These two checks read one byte past each end of the field, so a field used in the cases
        // needs a neighbour on both sides within the record.
        EXPECT_EQ(field[info.size], 0x5A) << "the next field was touched";
        EXPECT_EQ(field[-1], 0x5A) << "the previous field was touched";
    }
}

TEST(SafeRecord, BytesBehindAShorterValueKeepTheirOldContent) {
    auto record = ZeroRecord();
    safe::WriteField(*record, SafeField::Password, "longpassword");
    safe::WriteField(*record, SafeField::Password, "abc");
    EXPECT_EQ(safe::ReadField(*record, SafeField::Password), "abc");
    // The length byte becomes 3 and "abc" replaces "lon", leaving "gpassword" in place. The
    // literal is split because a, b and c are hex digits and would otherwise be taken into the
    // \x03 escape.
    EXPECT_EQ(std::memcmp(record->Password,
                          "\x03"
                          "abcgpassword",
                          13),
              0);

    safe::WriteField(*record, SafeField::OtherInfo, "hello world");
    safe::WriteField(*record, SafeField::OtherInfo, "hi");
    EXPECT_EQ(safe::ReadField(*record, SafeField::OtherInfo), "hi");
    // "hi" and its zero byte replace "hel", so "lo world" remains. The twelfth byte compared is
    // the zero after the first text.
    EXPECT_EQ(std::memcmp(record->OtherInfo, "hi\0lo world", 12), 0);
}

TEST(SafeRecord, AFieldWithoutZeroByteReadsWhole) {
    auto record = ZeroRecord();
    // With no zero byte in the field, reading has to stop at its size and not run on into the next
    // one.
    std::memset(record->Description, 'd', sizeof record->Description);
    EXPECT_EQ(safe::ReadField(*record, SafeField::Description), std::string(16384, 'd'));
    // CR LF between lines is stored as the memo delivers it.
    safe::WriteField(*record, SafeField::Description, "one\r\ntwo");
    EXPECT_EQ(safe::ReadField(*record, SafeField::Description), "one\r\ntwo");
}

TEST(SafeRecord, CreatedIsALittleEndianDoubleAtTheEnd) {
    auto record = ZeroRecord();
    safe::WriteCreated(*record, 1.5);
    const uint8_t expected[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    // 1.5 is 0x3FF8000000000000, so with the low byte first, F8 3F come last. The fixed offset
    // fails if a field before it is added, removed or resized.
    EXPECT_EQ(std::memcmp(Raw(*record) + 84737, expected, 8), 0);
    EXPECT_EQ(safe::ReadCreated(*record), 1.5);
}

TEST(SafeRecord, FieldNamesIgnoreLetterCase) {
    EXPECT_EQ(safe::FieldByName("email"), SafeField::EMail);
    EXPECT_EQ(safe::FieldByName("SECRETQUESTION"), SafeField::SecretQuestion);
    EXPECT_EQ(safe::FieldByName("Mail"), std::nullopt);
    EXPECT_EQ(safe::FieldByName("Created"), std::nullopt);  // not a text field
}

TEST(CreatedTime, ShownAsThePickerShowsIt) {
    // Day 0 is 12.30.1899, and the fraction is the time of day even for negative values: -1.25 is
    // day -1, 12.29.1899, plus a quarter day, so 06:00. Values past the year 9999 and NaN have no
    // date and come out as plain numbers or "nan".
    const std::pair<double, std::string> cases[] = {
        {0.0, "12.30.1899 00:00"},
        {45000.5, "03.15.2023 12:00"},
        {-1.25, "12.29.1899 06:00"},
        {36526.0 + 23.0 / 24 + 59.0 / 1440, "01.01.2000 23:59"},
        {36526.99999999999, "01.02.2000 00:00"},  // rounds to the millisecond first
        {60.0, "02.28.1900 00:00"},
        {2958465.0, "12.31.9999 00:00"},
        {-693593.0, "01.01.0001 00:00"},
        {2958466.0, "2958466"},
        {std::nan(""), "nan"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(safe::FormatCreated(value), text) << value;
    }
}

}  // namespace
}  // namespace quenzel::testing
