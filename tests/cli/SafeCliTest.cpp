/*
 * Runs the quenzel-cli program as a child process on real safe files and checks its exit code,
 * both output streams and the bytes left on disk. The fixture saves a safe through the library
 * into a temporary app folder, then the tests drive the command line from a second folder that
 * serves as its working directory. Later tests change that safe or build new ones, often comparing
 * the file with a copy of its bytes taken earlier to show that a refused command changed nothing.
 * The locking tests take the safe's lock in the test process itself, so the child has to wait,
 * give up or be interrupted.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <functional>
#include <optional>
#include "support/ScopedEnv.h"

#include <cstring>
#include <filesystem>

#include <chrono>
#include <memory>
#include <thread>

#include "key/Key.h"
#include "platform/FileLock.h"
#include "safe/Safe.h"
#include "safe/SafeContainer.h"
#include "safe/SlotBuffer.h"
#include "support/HeldOpen.h"
#include "support/RecordingFeedback.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<key::Key> heldKey;

using safe::SafeField;

// A safe saved by the library in the app folder, read by the real quenzel-cli.
class SafeCliTest : public ::testing::Test {
  protected:
    // The records go in unsorted and with a twin title, so tests can tell slot order from list
    // order. Text is stored as Windows-1251 bytes while the command line speaks UTF-8: the stored
    // byte E9 is expected back as D0 B9. The key must still be held when Save runs, so it is reset
    // last.
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        WriteFile(dir.Path("key.txt"), std::string("s3cret"));
        key::SetKeyFrom(heldKey, "s3cret");
        safe::Safe held(Pak());
        Add(held, "beta", "first beta");
        Add(held, "Alpha", "a");
        Add(held, "\xA8\xE6", "\xFF\xE6", [](safe::SafeRecord& hedgehog) {  // "Ёж", login "яж"
            safe::WriteField(hedgehog, SafeField::OtherInfo, "line 1\r\nline 2");
            safe::WriteField(hedgehog, SafeField::Password, "p=\xE9");
            safe::WriteField(hedgehog, SafeField::EMail, "me@example.org");
            // A day count with the time as its fraction: 45000 is March 15, 2023 and .5 is noon,
            // which the show test expects as 03.15.2023 12:00.
            safe::WriteCreated(hedgehog, 45000.5);
        });
        Add(held, "beta", "second beta");
        // The record is filled in like the others but marked as not in use, so it occupies a slot
        // that list and show must treat as absent.
        Add(held, "hidden", "x", [](safe::SafeRecord& hidden) { hidden.InUse = 0; });
        Add(held, "deleted", "x");
        held.Delete("deleted");
        RecordingFeedback feedback;
        held.Save(*heldKey, feedback);
        heldKey.reset();
    }
    // homeEnv is declared before home, so member destruction alone would end it after the folder
    // object. Resetting it here ends the override while home still exists.
    void TearDown() override { homeEnv.reset(); }
    std::optional<ScopedEnv> homeEnv;

    // Appends a slot directly, with none of the command line's title rules, which is how two
    // records named beta can exist. The edit callback runs after the defaults are written, so it
    // can override them, as the hidden record does with InUse.
    static void Add(safe::Safe& held, const std::string& title, const std::string& login,
                    const std::function<void(safe::SafeRecord&)>& edit = {}) {
        safe::SlotBuffer record;
        record->InUse = 1;
        safe::WriteField(*record, SafeField::Title, title);
        safe::WriteField(*record, SafeField::Login, login);
        if (edit) {
            edit(*record);
        }
        held.AppendSlot(*record);
    }
    std::string Pak() const { return home.Path("safe.pak"); }
    // The child starts in dir, so bare names such as key.txt or new.pak in the arguments resolve
    // there, while the default safe comes from QUENZEL_HOME. A null input means that the test
    // supplies no standard input.
    ProgramResult Cli(std::vector<std::string> args, const std::string* input = nullptr) {
        return RunProgram(QUENZEL_CLI, args, dir.Path(), input);
    }

    TempDir home;
    TempDir dir;
};

TEST_F(SafeCliTest, ListsTitlesInUseSortedAsThePageDoes) {
    auto r = Cli({"safe", "list", "--key-file", "key.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Alpha\nbeta\nbeta\n\xD0\x81\xD0\xB6\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(SafeCliTest, ShowsEveryFieldOrOneInUtf8) {
    auto r = Cli({"safe", "show", "\xD0\x81\xD0\xB6", "--key-file", "key.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The full view prints empty fields too, and turns the CR LF inside a note into a line break
    // with a two-space indent, so a continued line cannot pass for a new label.
    EXPECT_EQ(r.out,
              "Title: \xD0\x81\xD0\xB6\n"
              "Login: \xD1\x8F\xD0\xB6\n"
              "Password: p=\xD0\xB9\n"
              "Other information: line 1\n  line 2\n"
              "Description: \n"
              "Link to page: \n"
              "E-Mail: me@example.org\n"
              "Phone: \n"
              "Secret question: \n"
              "Answer: \n"
              "Creator: \n"
              "Subject: \n"
              "Replacement: \n"
              "Created: 03.15.2023 12:00\n");

    // With --field the value comes out bare, followed by one line feed: the note keeps its CR LF
    // unindented, and an empty Phone is just the line feed. The names also show that case does not
    // matter, as password and created are accepted in lower case.
    const std::pair<std::string, std::string> fields[] = {
        {"password", "p=\xD0\xB9\n"},
        {"OtherInfo", "line 1\r\nline 2\n"},
        {"created", "03.15.2023 12:00\n"},
        {"Phone", "\n"},
    };
    for (const auto& [field, value] : fields) {
        r = Cli({"safe", "show", "\xD0\x81\xD0\xB6", "--field", field, "--key-file", "key.txt"});
        EXPECT_EQ(r.exitCode, 0) << field << r.err;
        EXPECT_EQ(r.out, value) << field;
    }
    // Twins: the first in slot order.
    r = Cli({"safe", "show", "beta", "--field", "Login", "--key-file", "key.txt"});
    EXPECT_EQ(r.out, "first beta\n");
}

TEST_F(SafeCliTest, AnyContainerWithThePasswordFromStandardInput) {
    std::filesystem::rename(Pak(), dir.Path("elsewhere.pak"));
    // The line feed ends the line and is not part of the password: the safe was saved with the six
    // characters before it.
    const std::string password = "s3cret\n";
    auto r = Cli({"safe", "list", "--safe", "elsewhere.pak", "--password-stdin"}, &password);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Alpha\nbeta\nbeta\n\xD0\x81\xD0\xB6\n");
    // The app folder has none now.
    r = Cli({"safe", "list", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(Pak()), std::string::npos) << r.err;
}

TEST_F(SafeCliTest, RefusalsAndTheirExitCodes) {
    const std::string wrong = "wrong\n";
    auto r = Cli({"safe", "list", "--password-stdin"}, &wrong);
    // Code 3 is kept for a key that does not open the safe. Below, 1 stands for a request that
    // failed and 2 for a command line that is itself wrong, such as an unknown field or no
    // subcommand.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Password is incorrect or container broken.\n");

    r = Cli({"safe", "show", "nobody", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("nobody"), std::string::npos) << r.err;
    r = Cli({"safe", "show", "hidden", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    r = Cli({"safe", "show", "Alpha", "--field", "Colour", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 2);
    r = Cli({"safe", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 2);

    Bytes pak = ReadFile(Pak());
    // Flips one bit halfway through what follows the first 16 bytes; in a file of 1016 bytes that
    // is offset 516. The start of the file stays intact and the key is right, so the damage must
    // be reported as error -4 with code 1, not as a wrong password with code 3.
    pak[16 + (pak.size() - 16) / 2] ^= 0x10;
    WriteFile(Pak(), pak);
    r = Cli({"safe", "list", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("error -4"), std::string::npos) << r.err;
}

// Reads the slot count straight from the file, without a key: four bytes at offset 8, in the
// machine's own byte order. A file shorter than 12 bytes gives -1, which no expected count can
// equal.
int32_t SlotsIn(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    int32_t n = -1;
    if (bytes.size() >= 12)
        std::memcpy(&n, bytes.data() + 8, 4);
    return n;
}

TEST_F(SafeCliTest, EditsTheSafeWithTheWindowsRules) {
    const std::string pak = dir.Path("new.pak");
    // Points every command at new.pak and picks the key source from the input: empty means the key
    // file, anything else means the password is the first line of standard input. Empty standard
    // input therefore cannot be tested through this helper.
    auto cli = [&](std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.end(), {"--safe", "new.pak"});
        if (input.empty())
            args.insert(args.end(), {"--key-file", "key.txt"});
        else
            args.push_back("--password-stdin");
        return input.empty() ? Cli(args) : Cli(args, &input);
    };
    // Standard input carries two lines in a fixed order, first the safe's password, then the new
    // record's. The spaces around the title are trimmed, which is why the next commands find it as
    // Mail.
    auto r = cli({"safe", "add", " Mail ", "--login", "me", "--other-info", "line 1\nline 2",
                  "--entry-password-stdin"},
                 "s3cret\n\xD0\xB6 pw\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "quenzel-cli: there was no safe; created new.pak\n");
    // A save changes no setting: options.ini is written in neither folder.
    EXPECT_FALSE(std::filesystem::exists(home.Path("options.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("options.ini")));
    r = cli({"safe", "show", "Mail", "--field", "Password"});
    EXPECT_EQ(r.out, "\xD0\xB6 pw\n");
    r = cli({"safe", "show", "Mail", "--field", "OtherInfo"});
    EXPECT_EQ(r.out, "line 1\r\nline 2\n");  // CR LF, as the window's notes store it

    const Bytes saved = ReadFile(pak);
    struct Refusal {
        std::vector<std::string> args;
        std::string err;
        int exitCode;
    };
    // Each row fails for its own reason: the tab is trimmed so the title equals Mail, two spaces
    // trim to nothing, the phone holds a character outside Windows-1251, and Nobody does not
    // exist. The loop reads args[1] as the subcommand and args[2] as the title, so a row needs at
    // least three arguments.
    const Refusal refusals[] = {
        {{"safe", "add", "Mail\t"}, "Record with same title already exits!\n", 1},
        {{"safe", "add", "  "}, "Please, enter title of record!\n", 1},
        {{"safe", "add", "X", "--phone", "\xE6\x97\xA5"},
         "The field \"Phone\" holds a character that code page Windows-1251 cannot hold; "
         "nothing was stored.\n",
         1},
        {{"safe", "edit", "Nobody", "--login", "x"},
         "quenzel-cli: no record has the title \"Nobody\"\n",
         1},
        {{"safe", "remove", "Nobody"}, "quenzel-cli: no record has the title \"Nobody\"\n", 1},
    };
    for (const auto& refusal : refusals) {
        auto args = refusal.args;
        if (args[1] == "add")
            args.push_back("--entry-password-stdin");
        r = cli(args, "s3cret\npw\n");
        EXPECT_EQ(r.exitCode, refusal.exitCode) << args[2];
        EXPECT_EQ(r.err, refusal.err) << args[2];
        // Comparing the whole file shows that a refusal leaves it byte for byte as it was.
        EXPECT_EQ(ReadFile(pak), saved) << args[2];
    }
    // The record's password is never an argument.
    EXPECT_EQ(cli({"safe", "add", "X", "--password", "pw"}).exitCode, 2);

    // Titles that differ only in case are different records, so mail is accepted beside Mail. The
    // empty second line is the record's password, allowed here by the extra flag.
    ASSERT_EQ(cli({"safe", "add", "mail", "--entry-password-stdin", "--empty-entry-password"},
                  "s3cret\n\n")
                  .exitCode,
              0);
    // Only the title and e-mail are named, so the login and password must survive the edit; the
    // checks on the shown record below rely on that.
    r = cli({"safe", "edit", "Mail", "--title", " Post ", "--email", "me@example.org"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = cli({"safe", "edit", "Post", "--title", "mail"});
    EXPECT_EQ(r.err, "Record with same title already exits!\n");
    r = cli({"safe", "list"});
    // The order ignores case, although duplicate checks do not: by plain byte values the P of Post
    // (0x50) would come before the m of mail (0x6D).
    EXPECT_EQ(r.out, "mail\nPost\n");
    r = cli({"safe", "show", "Post"});
    EXPECT_NE(r.out.find("Login: me\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Password: \xD0\xB6 pw\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("E-Mail: me@example.org\n"), std::string::npos) << r.out;

    ASSERT_EQ(cli({"safe", "remove", "mail"}).exitCode, 0);
    EXPECT_EQ(cli({"safe", "list"}).out, "Post\n");
    EXPECT_EQ(SlotsIn(pak), 2);  // freed in place
    // Removing a record only frees its slot, so the count stays at 2 with one title listed.
    // Packing is what drops the free slot and brings the count to 1.
    ASSERT_EQ(cli({"safe", "pack"}).exitCode, 0);
    EXPECT_EQ(SlotsIn(pak), 1);

    WriteFile(dir.Path("new.txt"), std::string("n3w"));
    r = cli({"safe", "passwd", "--new-key-file", "new.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The helper still passes the old key file, which must now fail as a wrong password. The next
    // call goes through Cli directly to give the new one.
    EXPECT_EQ(cli({"safe", "list"}).exitCode, 3);
    r = Cli({"safe", "list", "--safe", "new.pak", "--key-file", "new.txt"});
    EXPECT_EQ(r.out, "Post\n");
}

// Twenty adds started at once, each a process of its own: every record lands.
TEST_F(SafeCliTest, ConcurrentAddsAllLand) {
    constexpr int kWriters = 20;
    std::vector<std::unique_ptr<BackgroundProgram>> writers;
    for (int i = 0; i < kWriters; ++i) {
        WriteFile(dir.Path("entry" + std::to_string(i)), "pw " + std::to_string(i) + "\n");
        writers.push_back(std::make_unique<BackgroundProgram>(
            "/bin/sh",
            std::vector<std::string>{
                "-c", ShellQuote(QUENZEL_CLI) + " safe add record" + std::to_string(i) +
                          " --key-file key.txt --entry-password-stdin <entry" + std::to_string(i)},
            dir.Path()));
    }
    // Waiting starts only after every writer has been launched; a wait inside the first loop would
    // run the adds one after another and test nothing about overlap.
    for (auto& writer : writers) {
        const ProgramResult r = writer->Wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    const auto r = Cli({"safe", "list", "--key-file", "key.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int i = 0; i < kWriters; ++i) {
        // The line feed is part of the search so that record1 is not found inside record10.
        EXPECT_NE(r.out.find("record" + std::to_string(i) + "\n"), std::string::npos) << i;
        const auto shown = Cli({"safe", "show", "record" + std::to_string(i), "--field", "Password",
                                "--key-file", "key.txt"});
        EXPECT_EQ(shown.out, "pw " + std::to_string(i) + "\n");
    }
}

// While another program holds the safe's lock a change waits; once that has
// lasted 10 seconds it is refused and nothing is changed.
TEST_F(SafeCliTest, AChangeWaitsForTheLockThenRefuses) {
    const Bytes before = ReadFile(Pak());
    {
        // A wait of zero makes the test fail at once if the lock is already taken. The inner block
        // ends the hold, which the second Acquire below depends on.
        auto held = platform::FileLock::Acquire(Pak() + ".lock", std::chrono::milliseconds(0));
        ASSERT_TRUE(held.has_value());
        const std::string input = "pw\n";
        const auto r =
            Cli({"safe", "add", "late", "--key-file", "key.txt", "--entry-password-stdin"}, &input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "The safe is in use by another program\n");
        EXPECT_EQ(ReadFile(Pak()), before);
    }
    // Held for a moment only: the change waits and lands.
    auto held = platform::FileLock::Acquire(Pak() + ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(held.has_value());
    WriteFile(dir.Path("entry"), std::string("pw\n"));
    // Runs in the background because the test itself must release the lock while the command
    // waits; a blocking Cli call would only return once the wait had run out.
    BackgroundProgram add("/bin/sh",
                          {"-c", ShellQuote(QUENZEL_CLI) +
                                     " safe add waited --key-file key.txt --entry-password-stdin"
                                     " <entry"},
                          dir.Path());
    // Released once the change is surely waiting for it: holding the lock file open.
    ASSERT_TRUE(WaitUntilHeldOpen(add, Pak() + ".lock"));
    held.reset();
    const ProgramResult r = add.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(Cli({"safe", "list", "--key-file", "key.txt"}).out.find("waited\n"),
              std::string::npos);
}

// --wait says how long a command waits for another program's hold on the safe:
// 0 refuses at once; Ctrl-C or SIGTERM during the wait ends it (130), nothing changed.
TEST_F(SafeCliTest, TheWaitForTheLockIsChosenAndCanBeInterrupted) {
    const Bytes before = ReadFile(Pak());
    auto held = platform::FileLock::Acquire(Pak() + ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(held.has_value());
    // Listing changes nothing, yet it needs the lock as much as a removal does, so both are
    // refused.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, std::vector<std::string>{"remove", "Alpha"}}) {
        std::vector<std::string> args = {"safe"};
        args.insert(args.end(), command.begin(), command.end());
        args.insert(args.end(), {"--wait", "0", "--key-file", "key.txt"});
        const auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 1) << command[0];
        EXPECT_EQ(r.err, "The safe is in use by another program\n") << command[0];
    }
    // The test keeps the lock throughout, so the removal can never go ahead, and the 600-second
    // wait leaves the signal as the reason for the exit.
    for (const int signal : {SIGINT, SIGTERM}) {
        BackgroundProgram remove(
            QUENZEL_CLI, {"safe", "remove", "Alpha", "--wait", "600", "--key-file", "key.txt"},
            dir.Path());
        ASSERT_TRUE(remove.Started());
        // Signalled once it surely waits (its handlers are set by then): holding the lock file
        // open.
        ASSERT_TRUE(WaitUntilHeldOpen(remove, Pak() + ".lock"));
        kill(remove.Pid(), signal);
        const ProgramResult r = remove.Wait();
        EXPECT_EQ(r.exitCode, 130) << signal << " " << r.err;
    }
    EXPECT_EQ(ReadFile(Pak()), before);
    // The lock is still held here, so code 2 rather than 1 shows that a negative wait is rejected
    // as a bad argument before the lock matters.
    EXPECT_EQ(Cli({"safe", "list", "--wait", "-1", "--key-file", "key.txt"}).exitCode, 2);
}

// A title longer than the 255 bytes stored is refused, never cut: so it can
// neither make a twin nor lose its end.
TEST_F(SafeCliTest, LongTitlesCannotMakeTwins) {
    // Exactly the longest title that fits, in one-byte characters. Adding "second" makes 255 + 6 =
    // 261 bytes and "third" makes 260; cut to 255, either would become this same title.
    const std::string base(255, 'a');
    const std::string input = "s3cret\npw\n";
    auto add = [&](const std::string& title) {
        return Cli({"safe", "add", title, "--password-stdin", "--entry-password-stdin"}, &input);
    };
    ASSERT_EQ(add(base).exitCode, 0);
    const Bytes saved = ReadFile(Pak());
    auto r = add(base);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Record with same title already exits!\n");
    r = add(base + "second");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quenzel-cli: \"Title\" is too long (261 bytes; it holds 255)\n");
    r = Cli({"safe", "edit", "Alpha", "--title", base + "third", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quenzel-cli: \"Title\" is too long (260 bytes; it holds 255)\n");
    // Here a cut title would equal the record's own, so the edit would look like a harmless change
    // of nothing. It has to be refused for its length.
    r = Cli({"safe", "edit", base, "--title", base + "own", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReadFile(Pak()), saved);
}

TEST_F(SafeCliTest, ImportsExportsAndSearchesThroughCsv) {
    WriteFile(dir.Path("fx.csv"),
              std::string("url,username,password,httpRealm,formActionOrigin,guid,timeCreated,"
                          "timeLastUsed,timePasswordChanged\n"
                          "https://mail.example.org,ann@example.org,pw1,,,{1},1709278200000,,\n"
                          "https://gamma.example,x,y,,,{2},,,\n"));
    auto r = Cli({"safe", "import", "fx.csv", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Imported 2, skipped 0, refused 0.\n");
    // The same file again: every title exists, nothing is added.
    r = Cli({"safe", "import", "fx.csv", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(r.out,
              "Skipped: line 2, a record titled mail.example.org has the same login and "
              "password\n"
              "Skipped: line 3, a record titled gamma.example has the same login and password\n"
              "Imported 0, skipped 2, refused 0.\n");
    WriteFile(dir.Path("odd.csv"), std::string("title,username,pass\nA,b,c\n"));
    r = Cli({"safe", "import", "odd.csv", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("title,user"), std::string::npos) << r.err;

    // The search ignores case and looks beyond titles. gamma.example is not found because it lacks
    // the .org ending.
    r = Cli({"safe", "search", "EXAMPLE.org", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "mail.example.org\n\xD0\x81\xD0\xB6\n");  // link; e-mail of "Ёж"

    // Twin titles could not both come back in.
    r = Cli({"safe", "remove", "beta", "--key-file", "key.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cli({"safe", "export", "--output", "all.csv", "--key-file", "key.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("in the clear"), std::string::npos) << r.err;
    // The export holds passwords as plain text, so only the owner may read or write it. The mask
    // keeps just the ordinary permission bits for the comparison.
    EXPECT_EQ(
        std::filesystem::status(dir.Path("all.csv")).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    r = Cli({"safe", "export", "--output", "all.csv", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1) << "an existing file is kept";
    std::filesystem::create_symlink("elsewhere.csv", dir.Path("link.csv"));
    // The link points at a file that does not exist. Even with --force the export must not write
    // through it, or elsewhere.csv would appear.
    r = Cli({"safe", "export", "--output", "link.csv", "--force", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("elsewhere.csv")));

    // Everything goes into a new safe and comes out the same.
    r = Cli({"safe", "import", "all.csv", "--safe", "copy.pak", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Without --output the CSV goes to standard output, so it can be compared byte for byte with
    // the file exported from the first safe.
    auto again = Cli({"safe", "export", "--safe", "copy.pak", "--key-file", "key.txt"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const Bytes first = ReadFile(dir.Path("all.csv"));
    EXPECT_EQ(again.out, std::string(first.begin(), first.end()));
}

}  // namespace
}  // namespace quenzel::testing
