// Hostile CSV files through the real quenzel-cli: each is refused or taken as
// documented, a refused file leaves the safe's bytes as they were, and no
// password of the file reaches the terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using namespace std::string_literals;

// One file to import and what must come of it. In the table below, exit code 0 goes with files
// whose rows are all imported, 4 with files where a row is refused or skipped, and 1 with files
// refused whole.
struct HostileCsv {
    const char* name;
    std::string csv;
    int exitCode;
    // Not implied by the exit code: under 4 the good rows may still be stored, so the safe changes
    // in two of those cases and keeps its bytes in the others.
    bool changesSafe;
    std::vector<std::string> said;     // each in stdout or stderr
    std::vector<std::string> secrets;  // none in stdout or stderr
};

// Strings rather than char pointers, so that + joins them to literals. They stand above kCases
// because its rows are built from them at start-up, in order of definition.
const std::string kBrowser = "name,url,username,password\n";
const std::string kBrowserNote = "name,url,username,password,note\n";
const std::string kKeePassXC =
    "Group,Title,Username,Password,URL,Notes,TOTP,Icon,Last Modified,Created\n";

const HostileCsv kCases[] = {
    {"more fields than the header",
     kBrowser + "Bank,https://b,me,pa55,ss-word\n",
     4,
     false,
     {"Line 2: it has 5 fields where the header has 4; not imported"},
     {"pa55", "ss-word"}},
    {"fewer fields than the header",
     kBrowserNote + "Short,https://s,short-secret\n",
     4,
     false,
     {"Line 2: it has 3 fields where the header has 5"},
     {"short-secret"}},
    {"without the trailing note",
     kBrowserNote + "Ok,https://o,me,ok-secret\n",
     0,
     true,
     {"Imported 1, skipped 0, refused 0."},
     {"ok-secret"}},
    {"no header",
     "Bank,https://bank.example,me,hdr-secret\n" + kBrowser,
     1,
     false,
     {"the first row is not a header of a known export"},
     {"hdr-secret", "bank.example"}},
    {"CR only",
     "name,url,username,password\rA,https://a,me,cr-secret\rB,https://b,me,cr-2\r",
     1,
     false,
     {"the first row is not a header"},
     {"cr-secret", "cr-2"}},
    {"escape in a header",
     "\x1b[31mname,url,username,password\nA,https://a,me,esc-secret\n",
     1,
     false,
     {"not a header"},
     {"\x1b", "esc-secret"}},
    {"unknown header",
     "title,username,pass\nA,b,unknown-secret\n",
     1,
     false,
     {"Unknown columns: title,username,pass"},
     {"unknown-secret"}},
    {"NUL in a title",
     kBrowser + "Nul\0Title,https://n,me,nul-secret\n"s,
     4,
     false,
     {"Line 2: \"Title\" holds a NUL byte; not imported"},
     {"nul-secret", "Nul"}},
    {"not UTF-8",
     kBrowser + "Bad,https://b,\xC3\x28,utf8-secret\n",
     4,
     false,
     {"Line 2: \"Login\" holds bytes that are not UTF-8"},
     {"utf8-secret"}},
    {"UTF-16", "\xFF\xFEn\0a\0m\0e\0\n\0"s, 1, false, {"UTF-16", "save it as UTF-8"}, {}},
    {"UTF-32", "\xFF\xFE\0\0n\0\0\0"s, 1, false, {"UTF-32", "save it as UTF-8"}, {}},
    {"31 February",
     kKeePassXC + "Root,Feb,me,date-secret,,,,0,,2019-02-31T10:00:00Z\n",
     0,
     true,
     {"Line 2: its date is not understood; the time of the import is used"},
     {"date-secret"}},
    {"a field spanning lines",
     kBrowserNote + "A,https://a,me,ml-1,\"two\nlines\"\nBad,https://b,me,ml-2,x,extra\n",
     4,
     true,
     {"Line 4: it has 6 fields"},
     {"ml-1", "ml-2"}},
    {"unclosed quote",
     kBrowser + "A,https://a,me,ok\n\"open,https://o,me,open-secret\n",
     1,
     false,
     {"Line 3: a quoted field is never closed; nothing was imported"},
     {"open-secret"}},
    {"twin titles",
     kBrowser + "Base,https://base.example,me,base-secret\nBase,https://base.example,other,twin\n",
     4,
     true,
     {"Skipped: line 2, a record titled Base has the same login and password",
      "Line 3: a record titled Base exists; imported as Base (other)"},
     {"base-secret", "twin"}},
};

TEST(CsvImportCliTest, HostileFilesAreRefusedOrTakenWithoutShowingSecrets) {
    TempDir home, dir;
    ScopedEnv homeEnv("QUENZEL_HOME", home.Path());
    WriteFile(dir.Path("key.txt"), std::string("s3cret"));
    WriteFile(dir.Path("base.csv"), kBrowser + "Base,https://base.example,me,base-secret\n");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case has its own safe, so that records imported by one cannot turn up as duplicates
        // in the next.
        const std::string pak = dir.Path(std::string(c.name) + ".pak");
        auto cli = [&](const std::string& file) {
            return RunProgram(QUENZEL_CLI,
                              {"safe", "import", file, "--safe", pak, "--key-file", "key.txt"},
                              dir.Path());
        };
        ASSERT_EQ(cli("base.csv").exitCode, 0);
        const Bytes before = ReadFile(pak);
        WriteFile(dir.Path("hostile.csv"), c.csv);
        const auto r = cli("hostile.csv");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        // Bytes are compared, not records, so even a rewrite holding the same records would count
        // as a change.
        EXPECT_EQ(ReadFile(pak) != before, c.changesSafe);
        for (const auto& text : c.said) {
            EXPECT_NE((r.out + r.err).find(text), std::string::npos) << r.out << r.err;
        }
        for (const auto& secret : c.secrets) {
            // The search is case-sensitive, and the NUL case relies on it: the message has to say
            // "NUL byte" while the title's own "Nul" must stay out.
            EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.out << r.err;
        }
        if (c.changesSafe) {  // the same file again adds nothing
            const auto again = cli("hostile.csv");
            EXPECT_NE(again.out.find("Imported 0,"), std::string::npos) << again.out;
        }
    }
}

}  // namespace
}  // namespace quenzel::testing
