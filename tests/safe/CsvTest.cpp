/*
 * Checks the way of records through CSV: parsing text into rows, recognising an export by its
 * header, turning rows into records, and writing records back out. Most tests import a text or a
 * seed file into a RecordStore and compare the summary's counts and messages with the fields
 * stored. Records hold text in code page 1251, while CSV text and expectations are UTF-8, so Field
 * converts before comparing. Others cover dates, search and the limits on size. Stores kept across
 * several imports in a test matter, because later rows are compared with the records already
 * there.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/Csv.h"
#include "safe/CsvExport.h"
#include "safe/CsvFiles.h"
#include "safe/CsvImport.h"
#include "safe/RecordSearch.h"
#include "safe/Safe.h"
#include "safe/SafeContainer.h"
#include "safe/SlotBuffer.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using safe::ECsvError;
using safe::RecordStore;
using safe::SafeField;
using namespace std::string_literals;

// 1 Mar 2024, 09:30 as the record counts it.
constexpr double kMarch1st0930 = 45352 + 9.5 / 24;

// Returns the stored text as UTF-8, so that expectations can be written as plain string literals,
// Cyrillic included.
std::string Field(const safe::HeldRecord& record, SafeField field) {
    return core::Cp1251ToUtf8(safe::ReadField(record, field));
}

// Local time two hours ahead of UTC, with no time-zone data needed.
class UtcPlus2 {
  public:
    // POSIX counts the offset in TZ westwards, so UTC-2 means two hours east of Greenwich. tzset
    // makes the C library take up the changed variable.
    UtcPlus2() : env_("TZ", "UTC-2") { tzset(); }
    ~UtcPlus2() { tzset(); }

  private:
    ScopedEnv env_;
};

TEST(CsvTest, ParsesQuotesCommasLineBreaksAndByteOrderMark) {
    const std::string text =
        "\xEF\xBB\xBFname,note\r\n"
        "\"a, b\",\"say \"\"hi\"\"\"\r\n"
        "\"two\r\nlines\",\"one\nmore\"\n"
        "\n"
        "plain,\"\"\n"
        "last,no newline";
    // The byte-order mark is dropped, a doubled quote becomes one, and line breaks inside quotes
    // stay as written. The empty line gives no row, while the quoted empty field after "plain"
    // stays a field. The last row counts without a line break.
    const std::vector<safe::CsvRow> expected = {{"name", "note"},
                                                {"a, b", "say \"hi\""},
                                                {"two\r\nlines", "one\nmore"},
                                                {"plain", ""},
                                                {"last", "no newline"}};
    EXPECT_EQ(safe::ParseCsv(text), expected);
    // Two malformed quotes: one still open when the text ends, and one followed by more text
    // before the next comma.
    EXPECT_THROW(safe::ParseCsv("a,\"open\nb"), ECsvError);
    EXPECT_THROW(safe::ParseCsv("a,\"x\"y"), ECsvError);
}

TEST(CsvTest, WritesEveryFieldQuotedSoItReadsBack) {
    const safe::CsvRow row = {"a, b", "say \"hi\"", "two\nlines", ""};
    // Quotes go around each field, the empty one too, and the row ends in CRLF. The line break
    // inside the third field is written unchanged.
    EXPECT_EQ(safe::CsvLine(row), "\"a, b\",\"say \"\"hi\"\"\",\"two\nlines\",\"\"\r\n");
    EXPECT_EQ(safe::ParseCsv(safe::CsvLine(row)), std::vector<safe::CsvRow>{row});
}

TEST(CsvTest, ReadsIsoDatesAndUnixMillisecondsAsLocalTime) {
    UtcPlus2 zone;
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Text without an offset is local time, and text with one is converted: 04:30 at -0300 is
    // 07:30 UTC, which is 09:30 in this zone. Before day 0, 30 December 1899, the whole part
    // counts days back but the fraction still counts forward from midnight, so -1.25 is 06:00 on
    // 29 December and not 18:00 on the 28th.
    const Case cases[] = {
        {"2024-03-01T09:30:00", kMarch1st0930},
        {"2024-03-01 09:30", kMarch1st0930},
        {"2024-03-01T07:30:00Z", kMarch1st0930},
        {"2024-03-01T09:30:00.000+02:00", kMarch1st0930},
        {"2024-03-01T04:30:00-0300", kMarch1st0930},
        {"2024-03-01", 45352},
        {"1899-12-29T06:00:00", -1.25},
        {"01.03.2024", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-03-01T09:30:00+2", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = safe::CreatedFromIso(c.text);
        // Compared before the value is used, so a text that should be refused but is read fails
        // here too.
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.text;
        if (value) {
            EXPECT_NEAR(*value, *c.expected, 1e-9) << c.text;
        }
    }
    // These milliseconds are 07:30 UTC on 1 March 2024, so the result also shows the shift to
    // local time.
    EXPECT_NEAR(safe::CreatedFromUnixMilliseconds(1709278200000), kMarch1st0930, 1e-9);
    // Half a second is 0.5 / 86400 of a day and must come out as .500.
    EXPECT_EQ(safe::CreatedToIso(kMarch1st0930 + 0.5 / 86400), "2024-03-01T09:30:00.500");
    EXPECT_EQ(safe::CreatedToIso(-1.25), "1899-12-29T06:00:00.000");
}

// One export and the records it must give. The seven strings of a record stand in the same order
// as the fields array in the test below.
struct ImportCase {
    const char* name;
    std::string csv;
    // title, login, password, link, notes, description, e-mail
    std::vector<std::array<std::string, 7>> records;
};

TEST(CsvTest, ImportsEachKnownExport) {
    UtcPlus2 zone;
    const ImportCase cases[] = {
        {"KeePassXC",
         "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
         "\"Last Modified\",\"Created\"\n"
         "\"Root/Почта\",\"Mail, "
         "private\",\"me@example.org\",\"p\"\"w,1\",\"https://mail.example.org\","
         "\"line 1\nline "
         "2\",\"otpauth://x\",\"0\",\"2024-03-02T10:00:00Z\",\"2024-03-01T07:30:00Z\"\n",
         {{"Mail, private", "me@example.org", "p\"w,1", "https://mail.example.org",
           "line 1\r\nline 2\r\nTOTP: otpauth://x", "Root/Почта", "me@example.org"}}},
        {"Bitwarden",
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
         "login_totp\r\n"
         "Work,1,login,Банк,\"PIN 1234\",,0,https://bank.example,иван,секрет,\r\n"
         ",,note,Wi-Fi,\"SSID home\r\nkey x\",,0,,,,\r\n",
         {{"Банк", "иван", "секрет", "https://bank.example", "PIN 1234", "Work", ""},
          {"Wi-Fi", "", "", "", "SSID home\r\nkey x", "", ""}}},
        {"Chromium with note",
         "name,url,username,password,note\n"
         "Shop,https://shop.example/login,bob,pw,\"remember\"\n"
         ",https://user@forum.example:8443/x?y,ann,pw2,\n",
         {{"Shop", "bob", "pw", "https://shop.example/login", "remember", "", ""},
          {"forum.example", "ann", "pw2", "https://user@forum.example:8443/x?y", "", "", ""}}},
        {"Chromium",
         "name,url,username,password\n,https://a.example/,x,y\n",
         {{"a.example", "x", "y", "https://a.example/", "", "", ""}}},
        {"Firefox",
         "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
         "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\n"
         "\"https://www.example.com\",\"ann@example.com\",\"s3cr3t\",,\"https://www.example.com\","
         "\"{a}\",\"1709278200000\",\"1709278200000\",\"1709278200000\"\n",
         {{"www.example.com", "ann@example.com", "s3cr3t", "https://www.example.com", "", "",
           "ann@example.com"}}},
    };
    for (const auto& c : cases) {
        // A fresh store for each case, so no row meets a record of an earlier case and records[0]
        // is the first of this one.
        RecordStore records;
        // 1000.0 is the time of the import, which a record gets when its row has no date.
        const auto summary = safe::ImportCsv(c.csv, records, 1000.0);
        EXPECT_EQ(summary.imported, c.records.size()) << c.name;
        EXPECT_EQ(summary.skipped + summary.refused, 0u) << c.name;
        ASSERT_EQ(records.size(), c.records.size()) << c.name;
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& want = c.records[i];
            const SafeField fields[] = {
                SafeField::Title,     SafeField::Login,       SafeField::Password, SafeField::Link,
                SafeField::OtherInfo, SafeField::Description, SafeField::EMail};
            // The bound of 7 must match both the fields array and the width of ImportCase's
            // records.
            for (size_t f = 0; f < 7; ++f) {
                EXPECT_EQ(Field(records[i], fields[f]), want[f])
                    << c.name << " row " << i << " field " << safe::FieldInfo(fields[f]).name;
            }
        }
        const double created = safe::ReadCreated(records[0]);
        // Only these two cases carry a creation date. One is ISO text, 07:30 in UTC, beside a
        // later modification date that must not be picked; the other is in milliseconds. Both give
        // 09:30 local time.
        if (std::string(c.name) == "KeePassXC" || std::string(c.name) == "Firefox") {
            EXPECT_NEAR(created, kMarch1st0930, 1e-9) << c.name;
        } else {
            EXPECT_EQ(created, 1000.0) << c.name;
        }
    }
}

TEST(CsvTest, RefusesUnknownHeadersAndRowsTheirFieldsCannotHold) {
    RecordStore records;
    try {
        safe::ImportCsv("title,username,pass\nA,b,c\n", records, 0);
        FAIL() << "an unknown header was taken";
    } catch (const ECsvError& error) {
        const std::string message = error.what();
        // The message must quote the header it found and also name the known exports with their
        // columns.
        EXPECT_NE(message.find("title,username,pass"), std::string::npos) << message;
        EXPECT_NE(message.find("KeePassXC"), std::string::npos) << message;
        EXPECT_NE(message.find("login_password"), std::string::npos) << message;
    }
    EXPECT_TRUE(records.empty());

    const std::string csv =
        "name,url,username,password\n"
        "Long," +
        std::string(300, 'u') +
        ",x,y\n"
        "Greek,https://g.example,\xCE\xB1,y\n"  // alpha: not in code page 1251
        "Kept,https://k.example,x,y\n"
        "kept,https://k2.example,x,y\n"  // letter case counts
        "Kept,https://other.example,x,y\n";
    const auto summary = safe::ImportCsv(csv, records, 0);
    EXPECT_EQ(summary.imported, 2u);
    EXPECT_EQ(summary.refused, 2u);
    EXPECT_EQ(summary.skipped, 1u);
    ASSERT_EQ(summary.lines.size(), 3u);
    EXPECT_NE(summary.lines[0].find("Line 2"), std::string::npos) << summary.lines[0];
    EXPECT_NE(summary.lines[0].find("Link to page"), std::string::npos) << summary.lines[0];
    EXPECT_NE(summary.lines[1].find("Line 3"), std::string::npos) << summary.lines[1];
    EXPECT_NE(summary.lines[1].find("Login"), std::string::npos) << summary.lines[1];
    EXPECT_EQ(summary.lines[2],
              "Skipped: line 6, a record titled Kept has the same login and password");
    EXPECT_EQ(summary.Text(), "Imported 2, skipped 1, refused 2.");

    // The same file again adds nothing.
    const auto again = safe::ImportCsv(csv, records, 0);
    EXPECT_EQ(again.imported, 0u);
    EXPECT_EQ(again.skipped, 3u);
    EXPECT_EQ(records.size(), 2u);
}

TEST(CsvTest, ExportThenImportGivesTheSameRecords) {
    RecordStore original;
    const std::string texts[] = {"Почта, \"личная\"",
                                 "login",
                                 "pass,word",
                                 "line 1\r\nline 2",
                                 "Work/Mail",
                                 "https://x.example",
                                 "me@x.example",
                                 "+7 000",
                                 "Mother's name?",
                                 "Ёлка",
                                 "me",
                                 "subject",
                                 "r"};
    for (int n = 0; n < 2; ++n) {
        safe::SlotBuffer record;
        record->InUse = 1;
        for (const auto& info : safe::kSafeFields) {
            // The number of the field is the index, so texts must follow the order of SafeField
            // and have an entry for each field listed in kSafeFields.
            std::string text = texts[static_cast<size_t>(info.field)];
            if (info.field == SafeField::Title) {
                // Without the number the two records would share title, login and password, and
                // the second would be skipped on import.
                text += std::to_string(n);
            }
            // The result is dereferenced unchecked, so each text must be one that code page 1251
            // can hold.
            safe::WriteField(*record, info.field, *core::Utf8ToCp1251(text));
        }
        // One date after day 0 and one before it, because the fraction is read differently for
        // negative values.
        safe::WriteCreated(*record, n == 0 ? kMarch1st0930 : -1.25);
        original.Append(*record);
    }
    original.AppendFree();  // a free slot is not exported

    const std::string csv = safe::ExportCsv(original);
    // The CRLF in the notes leaves as a bare line feed, and the import turns it back into CRLF.
    // That is why the stored fields can be compared for equality below.
    EXPECT_NE(csv.find("line 1\nline 2"), std::string::npos) << "notes with plain line breaks";
    EXPECT_EQ(csv.find("line 1\r\n"), std::string::npos);
    RecordStore imported;
    const auto summary = safe::ImportCsv(csv, imported, 0);
    EXPECT_EQ(summary.imported, 2u);
    ASSERT_EQ(imported.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        for (const auto& info : safe::kSafeFields) {
            EXPECT_EQ(safe::ReadField(imported[i], info.field),
                      safe::ReadField(original[i], info.field))
                << info.name;
        }
        // The export writes milliseconds, and 1e-8 of a day is about 0.86 ms, so the tolerance
        // covers the rounding and nothing coarser.
        EXPECT_NEAR(safe::ReadCreated(imported[i]), safe::ReadCreated(original[i]), 1e-8);
    }
}

TEST(CsvTest, SearchFindsTitlesByTheirFieldsIgnoringLetterCase) {
    safe::Safe held("unused.pak");
    const std::string rows[][4] = {
        // title, login, link, notes
        {"Почта", "ivan", "https://mail.example", "PIN in the drawer"},
        {"Bank", "ЁЖИК", "", ""},
        {"Forum", "bob", "https://FORUM.example", ""},
    };
    for (const auto& row : rows) {
        safe::SlotBuffer record;
        record->InUse = 1;
        safe::WriteField(*record, SafeField::Title, *core::Utf8ToCp1251(row[0]));
        safe::WriteField(*record, SafeField::Login, *core::Utf8ToCp1251(row[1]));
        safe::WriteField(*record, SafeField::Link, *core::Utf8ToCp1251(row[2]));
        safe::WriteField(*record, SafeField::OtherInfo, *core::Utf8ToCp1251(row[3]));
        held.AppendSlot(*record);
    }
    // Returns the titles in the order Search gives them, so the comparisons below check the order
    // as well.
    auto found = [&held](const char* text) {
        std::vector<std::string> titles;
        for (const auto& title : held.Search(text)) {
            titles.push_back(core::Cp1251ToUtf8(title));
        }
        return titles;
    };
    using Titles = std::vector<std::string>;
    EXPECT_EQ(found("пОЧ"), Titles{"Почта"});
    // In code page 1251 the letter Ё and its small form lie apart from the other Cyrillic letters,
    // so folding case by the alphabet's main range alone would miss this match.
    EXPECT_EQ(found("ёжик"), Titles{"Bank"});
    // Neither title contains the word; the links do, one of them with a host partly in capitals.
    // Почта was added first but comes second, so the results are not in slot order.
    EXPECT_EQ(found("example"), (Titles{"Forum", "Почта"}));
    EXPECT_EQ(found("drawer"), Titles{"Почта"});
    EXPECT_EQ(found("nothing"), Titles{});
}

// Sizes are judged before they take memory: rows past the safe's last slot
// refuse the whole import at once, naming their count; a field or a file too
// large for any safe is refused before it is read whole.
TEST(CsvTest, RefusesWhatNoSafeCouldHoldBeforeReadingItWhole) {
    const std::string header = "name,url,username,password\n";
    // The titles are numbered, so that no row counts as a repeat of another and each one needs a
    // slot.
    auto rows = [&header](int count) {
        std::string csv = header;
        for (int i = 0; i < count; ++i) {
            csv += "Site " + std::to_string(i) + ",https://s.example,u,p\n";
        }
        return csv;
    };
    RecordStore records;
    // Leaves room for exactly three more. Free slots count towards the limit just as used ones do,
    // as the message below shows.
    for (int32_t i = 0; i < safe::kMaxSlots - 3; ++i) {
        records.AppendFree();
    }
    try {
        // 25337 slots and 4 rows make 25341, one more than the limit of 25340.
        safe::ImportCsv(rows(4), records, 0);
        FAIL() << "rows past the last slot were taken";
    } catch (const ECsvError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The file holds 4 records; with the 25337 slots of the safe that is more "
                  "than 25340");
    }
    // The refusal comes before anything is appended: not even the three rows that would have
    // fitted are in the store.
    EXPECT_EQ(records.size(), static_cast<size_t>(safe::kMaxSlots - 3));
    EXPECT_EQ(safe::ImportCsv(rows(3), records, 0).imported, 3u);  // exactly full

    // One byte over the limit, inside quotes. The unquoted field below has exactly the limit and
    // is accepted, giving two rows with the header.
    const std::string longField =
        header + "A,https://a.example,\"" + std::string(safe::kMaxCsvField + 1, 'u') + "\",p\n";
    EXPECT_THROW(safe::ParseCsv(longField), ECsvError);
    EXPECT_EQ(
        safe::ParseCsv(header + "A,b," + std::string(safe::kMaxCsvField, 'u') + ",p\n").size(), 2u);
    // A row of bare commas is refused at its limit, not grown until memory runs out.
    EXPECT_EQ(safe::ParseCsv(std::string(safe::kMaxCsvFields - 1, ',')).front().size(),
              safe::kMaxCsvFields);
    try {
        safe::ParseCsv(header + std::string(64 * 1024 * 1024, ','));
        FAIL() << "a row of 64 Mi fields was taken";
    } catch (const ECsvError& error) {
        EXPECT_EQ(std::string(error.what()), "Line 2: a row has more than 64 fields");
    }

    // A sparse file: its size alone refuses it, nothing is read.
    TempDir dir;
    const std::string big = dir.Path("big.csv");
    WriteFile(big, header);
    // Growing the file leaves a hole that takes no disk space, and its size is one byte over the
    // limit.
    std::filesystem::resize_file(big, safe::kMaxCsvFile + 1);
    EXPECT_THROW(safe::ReadCsvFile(big), ECsvError);
    // Cut back to the header's length, the same file is read normally, so its size was the only
    // reason for the refusal.
    std::filesystem::resize_file(big, header.size());
    EXPECT_EQ(safe::ReadCsvFile(big).Text(), header);
}

std::string Seed(const std::string& name) {
    // Without the variable the seeds are looked for from the current directory, so the test must
    // then run in the root of the source tree.
    const char* source = std::getenv("QUENZEL_SOURCE_DIR");
    const Bytes bytes = ReadFile(
        (std::filesystem::path(source ? source : ".") / "fuzz/corpus/csv" / name).string());
    return {bytes.begin(), bytes.end()};
}

// Written by hand from each format's documentation; columns are found by name.
TEST(CsvTest, ImportsOlderAndOrganisationVariantsByColumnName) {
    // In each entry, records is the number of records the file must give, and row is the index,
    // counted from 0, of the one compared with want.
    struct Variant {
        const char* file;
        size_t records, row;
        // title, login, password, link, notes, description
        std::array<std::string, 6> want;
    };
    const Variant variants[] = {
        {"keepassx-2.csv",
         3,
         0,
         {"Mail", "ann@example.org", "kx-mail-1", "https://mail.example.org", "two\r\nlines",
          "Root"}},
        {"keepassxc-2.6.csv",
         2,
         0,
         {"VPN", "bob", "xc26-vpn-1", "https://vpn.example.com", "needs \"token\"",
          "Passwords/Work"}},
        {"bitwarden-before-reprompt.csv",
         3,
         1,
         {"Shop", "carol@example.net", "bw-old-shop-2", "https://shop.example",
          "gift card\r\nTOTP: otpauth://totp/x", ""}},
        {"bitwarden-organization.csv",
         2,
         1,
         {"Router", "admin", "bw-org-router-2", "http://192.168.1.1", "rack 2\r\nvlan: 10",
          "IT,Admins"}},
        {"blanks-after-commas.csv",
         1,
         0,
         {"blank.example", "frank", "ff-blank-1", "https://blank.example", "", ""}},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.file);
        RecordStore records;
        const auto summary = safe::ImportCsv(Seed(v.file), records, 0);
        EXPECT_EQ(summary.imported, v.records);
        // The message is evaluated only when the check fails, and then lines is not empty, so
        // front() has an element to return.
        EXPECT_TRUE(summary.lines.empty()) << summary.lines.front();
        // Stops the test before the index below could pass the end of the store.
        ASSERT_GT(records.size(), v.row);
        const SafeField fields[] = {SafeField::Title, SafeField::Login,     SafeField::Password,
                                    SafeField::Link,  SafeField::OtherInfo, SafeField::Description};
        for (size_t f = 0; f < 6; ++f) {
            EXPECT_EQ(Field(records[v.row], fields[f]), v.want[f])
                << safe::FieldInfo(fields[f]).name;
        }
    }
}

// Every message names the line a row starts on, as an editor shows it.
TEST(CsvTest, NamesRowsByTheirLineAndRefusesRaggedOnes) {
    RecordStore records;
    // A row with too many fields and one with too few are each refused, while the good row of the
    // file still comes in.
    auto summary = safe::ImportCsv(Seed("ragged.csv"), records, 0);
    EXPECT_EQ(summary.lines, (std::vector<std::string>{
                                 "Line 2: it has 5 fields where the header has 4; not imported",
                                 "Line 3: it has 3 fields where the header has 4; not imported"}));
    EXPECT_EQ(summary.imported, 1u);
    summary = safe::ImportCsv(
        "name,url,username,password,note\n\nA,https://a,me,p,\"two\r\nlines\"\nB,https://b,me\n",
        records, 0);
    EXPECT_EQ(summary.lines, std::vector<std::string>{
                                 "Line 5: it has 3 fields where the header has 5; not imported"});
    try {
        safe::ImportCsv("name,url,username,password\nA,b,c,\"two\nlines\"\nB,\"x\"y,c,d\n", records,
                        0);
        FAIL() << "text after a closing quote was taken";
    } catch (const ECsvError& error) {
        EXPECT_STREQ(error.what(), "Line 4: text follows a closing quote inside a field");
    }
}

TEST(CsvTest, RefusesTextNoRecordCanShowAndKeepsLineBreaksAsTheyAre) {
    RecordStore records;
    auto summary = safe::ImportCsv(Seed("nul-and-bad-utf8.csv"), records, 0);
    // Each message names the column at fault and the reason, and tells bytes that are not UTF-8
    // from a valid character the code page lacks.
    EXPECT_EQ(summary.lines,
              (std::vector<std::string>{
                  "Line 2: \"Title\" holds a NUL byte; not imported",
                  "Line 3: \"Login\" holds bytes that are not UTF-8; not imported",
                  "Line 4: \"Login\" holds a character that code page Windows-1251 cannot hold; "
                  "not imported"}));
    // The s suffix keeps the NUL bytes; as plain C strings the two UTF-32 marks would end early,
    // the last one before its first byte.
    for (const std::string& bom : {"\xFF\xFE"s, "\xFE\xFF"s, "\xFF\xFE\0\0"s, "\0\0\xFE\xFF"s}) {
        try {
            safe::ImportCsv(bom + "n\0a\0m\0e\0"s, records, 0);
            ADD_FAILURE() << "a byte-order mark of UTF-16 or UTF-32 was taken";
        } catch (const ECsvError& error) {
            EXPECT_NE(std::string(error.what()).find("save it as UTF-8"), std::string::npos);
        }
    }
    // Neither the three refused rows nor the four refused files left a record behind.
    EXPECT_TRUE(records.empty());

    summary = safe::ImportCsv(Seed("dates.csv"), records, 1000.0);
    EXPECT_EQ(summary.lines, std::vector<std::string>{
                                 "Line 2: its date is not understood; the time of the import is "
                                 "used"});
    // A date that cannot be read does not cost the record: both rows are imported, and only the
    // first falls back to the import time.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(safe::ReadCreated(records[0]), 1000.0);  // 2019-02-31
    EXPECT_NE(safe::ReadCreated(records[1]), 1000.0);  // 2024-02-29

    // Firefox counts milliseconds: past the years a record can show is no date.
    RecordStore firefox;
    // The first value is the start of the year 10000 in UTC, just past the last year of four
    // digits. The second is the largest signed 64-bit number, which must not overflow on
    // conversion, and the fourth lies before 1970.
    summary = safe::ImportCsv(
        "url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
        "timePasswordChanged\n"
        "https://a.example,a,p,,,{1},253402300800000,,\n"
        "https://b.example,b,p,,,{2},9223372036854775807,,\n"
        "https://c.example,c,p,,,{3},1700000000000,,\n"
        "https://d.example,d,p,,,{4},-1,,\n",
        firefox, 1000.0);
    // Three dates are reported, yet all four rows become records.
    EXPECT_EQ(summary.lines.size(), 3u);
    ASSERT_EQ(firefox.size(), 4u);
    EXPECT_EQ(safe::ReadCreated(firefox[0]), 1000.0);
    EXPECT_EQ(safe::ReadCreated(firefox[1]), 1000.0);
    // The moment is 22:13 UTC, about 45244.93. This test sets no time zone, so the tolerance of
    // one day leaves room for the local offset.
    EXPECT_NEAR(safe::ReadCreated(firefox[2]), 45245.0, 1.0);  // 2023-11-14
    EXPECT_EQ(safe::ReadCreated(firefox[3]), 1000.0);

    RecordStore notes;
    safe::ImportCsv(Seed("line-breaks.csv"), notes, 0);
    ASSERT_EQ(notes.size(), 1u);
    // Only the bare line feed is widened to CRLF. A lone carriage return and an existing CRLF stay
    // as they are, and a CRLF does not gain a second carriage return.
    EXPECT_EQ(Field(notes[0], SafeField::OtherInfo), "lone\rcr and\r\nCRLF and\r\nLF");
    RecordStore again;
    // A second trip through export and import gives the same text, so notes do not change each
    // time they are moved.
    safe::ImportCsv(safe::ExportCsv(notes), again, 0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(Field(again[0], SafeField::OtherInfo), "lone\rcr and\r\nCRLF and\r\nLF");
}

TEST(CsvTest, NamesUnknownColumnsOnlyWhenTheRowReadsAsAHeader) {
    RecordStore records;
    // Only the last row reads as a header, so only there does the message repeat its text. The
    // others may be a record from a file without a header, and one familiar name such as Notes or
    // Mail is not enough to tell. Repeating such a row would show the password in it.
    const std::pair<std::string, std::string> cases[] = {
        {"Bank,https://bank.example,me,hunter2\n",
         "the first row is not a header of a known export"},
        {"Mail,alice,hunter2\n", "the first row is not a header"},
        {"name,url,\x1b[31mhunter2\n", "the first row is not a header"},
        {"Notes,alice,hunter2\n", "the first row is not a header"},
        {"Title, Username ,Pass\n", "Unknown columns: Title, Username ,Pass. Known exports: "},
    };
    for (const auto& [csv, message] : cases) {
        try {
            safe::ImportCsv(csv, records, 0);
            ADD_FAILURE() << csv;
        } catch (const ECsvError& error) {
            const std::string what = error.what();
            // A match at position 0 means that the message begins with the expected text; what
            // follows is left open.
            EXPECT_EQ(what.rfind(message, 0), 0u) << what;
            EXPECT_EQ(what.find("hunter2"), std::string::npos) << what;
        }
    }
}

// Two accounts on one site both come in; the same account never twice.
TEST(CsvTest, TwinTitlesComeInUnderTheirLoginThenANumber) {
    RecordStore records;
    const std::string csv = Seed("twins.csv");
    const auto summary = safe::ImportCsv(csv, records, 0);
    // The login in brackets is tried first, and numbers start at 2 because the record with the
    // bare title counts as the first. The summary's lines hold these renamings as well as the
    // skipped row.
    EXPECT_EQ(summary.lines,
              (std::vector<std::string>{
                  "Line 3: a record titled github.com exists; imported as github.com (bob)",
                  "Skipped: line 4, a record titled github.com has the same login and password",
                  "Line 5: a record titled github.com exists; imported as github.com (alice)",
                  "Line 6: a record titled github.com exists; imported as github.com (2)",
                  "Line 7: a record titled github.com exists; imported as github.com (3)"}));
    std::vector<std::string> titles;
    for (const auto record : records) {
        titles.push_back(Field(record, SafeField::Title) + " " +
                         Field(record, SafeField::Password));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"github.com tw-1", "github.com (bob) tw-2",
                                                "github.com (alice) tw-3", "github.com (2) tw-4",
                                                "github.com (3) tw-5"}));
    const auto again = safe::ImportCsv(csv, records, 0);
    EXPECT_EQ(again.imported, 0u);
    // The file has six records below its header, five of them imported the first time. All six are
    // skipped now, so a record renamed on import is still recognised when its row comes again
    // under the bare title.
    EXPECT_EQ(again.skipped, 6u);
}

}  // namespace
}  // namespace quenzel::testing
