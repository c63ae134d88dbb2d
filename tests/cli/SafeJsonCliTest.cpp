/*
 * Checks the --json output of the safe's list, search, show and health commands. SetUp saves three
 * records, the Safe helper runs a command on them, and ReadBack has Python's json module parse the
 * output, so the JSON is judged by an independent reader. The rows that come back are compared
 * with those Expected derives from the same stored records, key order included. The raw output of
 * list, search and health is also searched for the passwords.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/TextCodec.h"
#include "passgen/PasswordStrength.h"
#include "support/RunProgram.h"
#include "support/SavedSafe.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using safe::SafeField;
// A JSON object as read back: its keys in their order, each with its text
// (numbers as JSON writes them).
using Row = std::vector<std::pair<std::string, std::string>>;

// Reads the document with Python's json module and writes each object (the
// array's, health's findings then its counts, or the one object) as lines
// "key hex-of-UTF-8", ending with "-".
constexpr const char* kReadBack = R"(import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
if isinstance(doc, list):
    rows = doc
elif "findings" in doc:
    rows = doc["findings"] + [doc["counts"], {"olderThanDays": doc["olderThanDays"]}]
else:
    rows = [doc]
for row in rows:
    for key, value in row.items():
        text = value if isinstance(value, str) else json.dumps(value)
        print(key, text.encode("utf-8").hex())
    print("-")
)";

// Held by both kBank and kOdd, which makes the one shared group that health has to find.
constexpr const char* kShared = "Vq7#rT2m!Lx9$Wp4&Zk";
// Stored with "\r\n" line ends, while JSON is to give plain "\n" as in kNotesRead. The tab and the
// quotes must survive JSON's escaping.
const std::string kNotesStored = "первая строка\r\nsecond line\r\n\tтретья, \"в кавычках\"";
const std::string kNotesRead = "первая строка\nsecond line\n\tтретья, \"в кавычках\"";
// A quote, a backslash and a control character all need escaping in JSON. Once parsed, the title
// must be exactly this text again, unlike the text output, which shows the control character as
// \x1b.
const std::string kOddTitle = "Quote \" back\\slash \x1b[2J";

// Fills each column that Expected knows, with a different value in each, so two swapped fields
// cannot go unnoticed.
const StoredRecord kMail{{{SafeField::Title, "Почта"},
                          {SafeField::Login, "я@почта.рф"},
                          {SafeField::Password, "пароль"},
                          {SafeField::OtherInfo, kNotesStored},
                          {SafeField::Description, "Личное"},
                          {SafeField::Link, "https://почта.рф/вход"},
                          {SafeField::EMail, "ya@example.org"},
                          {SafeField::Phone, "+7 900 000-00-00"},
                          {SafeField::SecretQuestion, "Кличка?"},
                          {SafeField::Answer, "Шарик"},
                          {SafeField::Creator, "я"},
                          {SafeField::Subject, "тема"},
                          {SafeField::Replacement, "замена"}},
                         46000.5};  // 9 Dec 2025, 12:00
// Has three fields only; the remaining columns must still appear, with empty text.
const StoredRecord kBank{
    {{SafeField::Title, "Bank"}, {SafeField::Login, "bob"}, {SafeField::Password, kShared}},
    36526};  // 1 Jan 2000
const StoredRecord kOdd{{{SafeField::Title, kOddTitle}, {SafeField::Password, kShared}}, 46000};

// The record as the export's columns name its fields, in their order.
Row Expected(const StoredRecord& record, const std::string& created, bool withPassword) {
    // Created has no SafeField because the date is stored as a number and not as text; nullopt
    // marks the place where the caller's formatted date goes.
    const std::vector<std::pair<const char*, std::optional<SafeField>>> columns = {
        {"Group", SafeField::Description}, {"Title", SafeField::Title},
        {"Username", SafeField::Login},    {"Password", SafeField::Password},
        {"URL", SafeField::Link},          {"Notes", SafeField::OtherInfo},
        {"Created", std::nullopt},         {"EMail", SafeField::EMail},
        {"Phone", SafeField::Phone},       {"SecretQuestion", SafeField::SecretQuestion},
        {"Answer", SafeField::Answer},     {"Creator", SafeField::Creator},
        {"Subject", SafeField::Subject},   {"Replacement", SafeField::Replacement},
    };
    Row row;
    for (const auto& [name, field] : columns) {
        if (!field) {
            row.emplace_back(name, created);
            continue;
        }
        // Without passwords the two keys are missing altogether, not present with empty text. The
        // answer to the secret question is held back like the password.
        if ((field == SafeField::Password || field == SafeField::Answer) && !withPassword) {
            continue;
        }
        // Stays empty if the record does not store the field, which is what the program is
        // expected to print for it.
        std::string text;
        for (const auto& [stored, value] : record.fields) {
            if (stored == *field) {
                // kNotesRead stands in for any stored note, which works because kMail is the one
                // record that has a note.
                text = field == SafeField::OtherInfo ? kNotesRead : value;
            }
        }
        row.emplace_back(name, text);
    }
    return row;
}

class SafeJsonCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        WriteFile(dir.Path("key.txt"), std::string("s3cret"));
        WriteFile(dir.Path("read_back.py"), std::string(kReadBack));
        // The order matters: list sorts these records by title, while health reports them as they
        // are stored.
        SaveSafe(home.Path("safe.pak"), "s3cret", {kMail, kBank, kOdd});
    }

    // Puts the key options right behind the subcommand, so {"list", "--json"} runs as: safe list
    // --key-file key.txt --json. The list must not be empty, since the insertion point is after
    // its first element.
    ProgramResult Safe(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--key-file", "key.txt"});
        args.insert(args.begin(), "safe");
        return RunProgram(QUENZEL_CLI, args, dir.Path());
    }

    // The objects of the document as Python's json module reads it.
    std::vector<Row> ReadBack(const std::string& json) {
        WriteFile(dir.Path("out.json"), json);
        // Needs python3 on the path. A document that is not valid JSON makes the script fail, and
        // its error text is then shown here.
        const auto python = RunProgram("python3", {"read_back.py", "out.json"}, dir.Path());
        EXPECT_EQ(python.exitCode, 0) << python.err;
        // Starts with one open row. Each "-" closes the current row and opens another, so one
        // empty row is always left over at the end and is dropped. For an empty array the script
        // prints nothing, and the result is no rows at all.
        std::vector<Row> rows(1);
        std::istringstream lines(python.out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line == "-") {
                rows.emplace_back();
                continue;
            }
            const std::size_t space = line.find(' ');
            std::string text;
            // Two hex digits make one byte, so "4142" becomes "AB". The hex form keeps line breaks
            // inside a value from splitting its line. An empty value leaves nothing after the
            // space, and the loop does not run.
            for (std::size_t i = space + 1; i + 1 < line.size(); i += 2) {
                text += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
            }
            rows.back().emplace_back(line.substr(0, space), text);
        }
        rows.pop_back();
        return rows;
    }

    std::optional<ScopedEnv> homeEnv;
    TempDir home;
    TempDir dir;
};

TEST_F(SafeJsonCliTest, ListAndSearchGiveEveryFieldButThePassword) {
    const Row mail = Expected(kMail, "2025-12-09T12:00:00.000", false);
    const Row bank = Expected(kBank, "2000-01-01T00:00:00.000", false);
    const Row odd = Expected(kOdd, "2025-12-09T00:00:00.000", false);
    // The rows are expected by title, Bank, Quote, Почта, though they were stored in another
    // order. Searching for "ПОЧТА" finds "Почта", so case is ignored for Cyrillic too. A search
    // without a match still exits with 0 and gives an empty array.
    const struct {
        std::vector<std::string> args;
        std::vector<Row> rows;
    } cases[] = {
        {{"list", "--json"}, {bank, odd, mail}},
        {{"search", "--json", "ПОЧТА"}, {mail}},
        {{"search", "--json", "nothing like it"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const auto r = Safe(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadBack(r.out), c.rows);
        // The comparison above already rules out a Password key; this looks for the password
        // anywhere else in the output.
        for (const auto* password : {"пароль", kShared}) {
            EXPECT_EQ(r.out.find(password), std::string::npos) << password;
        }
    }
}

TEST_F(SafeJsonCliTest, ShowGivesThePasswordOnlyWhenAskedFor) {
    // Naming the password with --field is enough to get it, without --with-passwords, and the name
    // may be in lower case. The key that comes back is the export's column name, so OtherInfo is
    // given as Notes.
    const struct {
        std::vector<std::string> args;
        Row row;
    } cases[] = {
        {{"show", "--json", "Почта"}, Expected(kMail, "2025-12-09T12:00:00.000", false)},
        {{"show", "--json", "--with-passwords", "Почта"},
         Expected(kMail, "2025-12-09T12:00:00.000", true)},
        {{"show", "--json", "--field", "password", kOddTitle}, {{"Password", kShared}}},
        {{"show", "--json", "--field", "OtherInfo", "Почта"}, {{"Notes", kNotesRead}}},
        {{"show", "--json", "--field", "Created", "Bank"},
         {{"Created", "2000-01-01T00:00:00.000"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args.back());
        const auto r = Safe(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadBack(r.out), std::vector<Row>{c.row});
    }

    // As the text form: a missing record is exit 1, a password without --json a usage error.
    auto r = Safe({"show", "--json", "Nobody"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // Bank is the record asked for because it holds kShared, so the search below would notice if
    // the password were printed despite the usage error.
    r = Safe({"show", "--with-passwords", "Bank"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.find(kShared), std::string::npos);
}

TEST_F(SafeJsonCliTest, HealthGivesFindingsAsDataWithoutPasswords) {
    // The estimate is made on the Windows-1251 form, where "пароль" is 6 bytes; in UTF-8 it is 12,
    // and the bits could differ from those health reports.
    const auto poor = passgen::EstimateStrength(*core::Utf8ToCp1251("пароль"));
    ASSERT_EQ(poor.level, passgen::StrengthLevel::Poor);
    const auto r = Safe({"health", "--json", "--older-than", "3000"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    // Bank appears twice, once as shared and once as old, since a record gets one finding for each
    // problem. A Poor password has the problem "weak" and is told apart by its level. The last two
    // rows are the counts and the limit, which the Python script adds after the findings; their
    // numbers arrive as text.
    EXPECT_EQ(ReadBack(r.out),
              (std::vector<Row>{
                  {{"Title", "Почта"},
                   {"problem", "weak"},
                   {"bits", std::to_string(poor.WholeBits())},
                   {"level", "Poor"}},
                  {{"Title", "Bank"}, {"problem", "shared"}, {"group", "1"}, {"groupSize", "2"}},
                  {{"Title", kOddTitle}, {"problem", "shared"}, {"group", "1"}, {"groupSize", "2"}},
                  {{"Title", "Bank"}, {"problem", "old"}, {"Created", "2000-01-01T00:00:00.000"}},
                  {{"empty", "0"},
                   {"weak", "1"},
                   {"sharedGroups", "1"},
                   {"sharedRecords", "2"},
                   {"old", "1"}},
                  {{"olderThanDays", "3000"}},
              }));
    for (const auto* password : {"пароль", kShared}) {
        EXPECT_EQ(r.out.find(password), std::string::npos) << password;
    }
}

}  // namespace
}  // namespace quenzel::testing
