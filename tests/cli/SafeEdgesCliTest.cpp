/*
 * Runs the real quenzel-cli against a small safe in a temporary home folder and checks how it
 * behaves at the edges: refused input, secrets read from standard input, control characters,
 * links, leftovers, a bad setting and read-only media. SetUp builds the safe through the library,
 * so the program opens a container it did not write. A test then starts the program through Cli
 * and judges exit code, output and error text. What happened to the safe itself is checked by
 * comparing the container's bytes or by reading a field back with Show.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "key/Key.h"
#include "safe/Safe.h"
#include "safe/SafeLock.h"
#include "safe/SlotBuffer.h"
#include "support/RecordingFeedback.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using safe::SafeField;

constexpr const char* kSecret = "Pw-secret-1";  // the record's password: never shown where refused

// A safe with one record "Mail", and the real quenzel-cli run on it the way a
// hostile or careless user would.
class SafeEdgesCliTest : public ::testing::Test {
  protected:
    // The environment comes first: the tests mostly give no --safe, so the program has to find the
    // container through QUENZEL_HOME, at the path Pak() names.
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        // The file lies in dir, the folder the program is started in, so the tests can name it
        // simply as key.txt. It must hold the same password as SetKeyFrom gets below, or no
        // command could open the safe.
        WriteFile(dir.Path("key.txt"), std::string("s3cret"));
        std::optional<key::Key> key;
        key::SetKeyFrom(key, "s3cret");
        safe::Safe held(Pak());
        safe::SlotBuffer record;
        record->InUse = 1;
        safe::WriteField(*record, SafeField::Title, "Mail");
        safe::WriteField(*record, SafeField::Login, "me");
        safe::WriteField(*record, SafeField::Password, kSecret);
        safe::WriteField(*record, SafeField::Answer, "Rex");
        held.AppendSlot(*record);
        RecordingFeedback feedback;
        held.Save(*key, feedback);
    }
    std::string Pak() const { return home.Path("safe.pak"); }
    // Without input the program gets no lines to read. Input is passed by pointer so that "no
    // input" and "empty input" stay two different things, which the refusal cases need.
    ProgramResult Cli(std::vector<std::string> args, const std::string* input = nullptr) {
        return RunProgram(QUENZEL_CLI, args, dir.Path(), input);
    }
    // Gives standard output alone, with the line end the program adds: a field holding "me" reads
    // as "me\n" and an empty one as "\n". A failed run is not reported here; it shows as a
    // mismatch in the caller's comparison.
    std::string Show(const std::string& field) {
        return Cli({"safe", "show", "Mail", "--field", field, "--key-file", "key.txt"}).out;
    }

    // Optional because members are built in the order of declaration: home does not exist yet when
    // this one is built, so its path can be set only in SetUp.
    std::optional<ScopedEnv> homeEnv;
    TempDir home;
    TempDir dir;
};

TEST_F(SafeEdgesCliTest, RefusedChangesLeaveTheSafeAsItWasAndShowNoSecret) {
    // Each length is over the limit named in the refusal: 300 and 259 against 255, and 80000
    // against 65536. The password case below uses 256, one byte too many.
    const std::string longLogin(300, 'l');
    const std::string longTitle(259, 't');
    const std::string longNote(80000, 'n');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> input;  // nullopt: standard input is /dev/null
        std::string refusal;               // a part of stderr
    };
    // In the first case the single line "s3cret" goes to --password-stdin, which leaves nothing
    // for --entry-password-stdin. The other cases take the safe's password from key.txt, so
    // whatever standard input holds is meant for the record.
    const Case cases[] = {
        {"the safe's password takes the only line",
         {"safe", "edit", "Mail", "--login", "x", "--password-stdin", "--entry-password-stdin"},
         "s3cret\n",
         "No record password on standard input"},
        {"the record's password with no terminal to ask it on",
         {"safe", "add", "New", "--key-file", "key.txt"},
         std::nullopt,
         "No record password: give --entry-password-stdin (there is no terminal to ask on)"},
        {"nothing on standard input",
         {"safe", "add", "New", "--key-file", "key.txt", "--entry-password-stdin"},
         std::nullopt,
         "No record password on standard input"},
        {"an empty line without --empty-entry-password",
         {"safe", "edit", "Mail", "--key-file", "key.txt", "--entry-password-stdin"},
         "\n",
         "--empty-entry-password"},
        {"a login longer than a short text",
         {"safe", "add", "New", "--key-file", "key.txt", "--entry-password-stdin", "--login",
          longLogin},
         "pw\n",
         "\"Login\" is too long (300 bytes; it holds 255)"},
        {"a title longer than a short text",
         {"safe", "add", longTitle, "--key-file", "key.txt", "--entry-password-stdin"},
         "pw\n",
         "\"Title\" is too long (259 bytes; it holds 255)"},
        {"a note longer than its field",
         {"safe", "edit", "Mail", "--key-file", "key.txt", "--other-info", longNote},
         std::nullopt,
         "\"Other information\" is too long (80000 bytes; it holds 65536)"},
        {"a record password longer than its field",
         {"safe", "edit", "Mail", "--key-file", "key.txt", "--entry-password-stdin"},
         std::string(256, 'p') + "\n",
         "\"Password\" is too long (256 bytes; it holds 255)"},
        {"an answer kept off the command line but not on standard input",
         {"safe", "edit", "Mail", "--key-file", "key.txt", "--answer", "-"},
         "",
         "No Answer on standard input"},
        {"an export to an empty file name",
         {"safe", "export", "--key-file", "key.txt", "--output", ""},
         std::nullopt,
         "--output needs a file name"},
    };
    // Taken once, before the loop, so each case is held against the untouched safe and a change
    // made by one case cannot become the baseline of the next.
    const Bytes before = ReadFile(Pak());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The choice depends on whether there is a value, not on its length: the Answer case
        // passes an empty string as input, while a nullopt case passes a null pointer.
        const auto r = c.input ? Cli(c.args, &*c.input) : Cli(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find(kSecret), std::string::npos);
        // Bytes are compared rather than records, so a save that kept the record but rewrote the
        // file differently would fail too.
        EXPECT_EQ(ReadFile(Pak()), before);
    }
    // Shows that the record really holds kSecret, without which the searches for it in the loop
    // would prove nothing.
    EXPECT_EQ(Show("Password"), std::string(kSecret) + "\n");
}

TEST_F(SafeEdgesCliTest, SecretsComeFromStandardInputAndAnEmptyPasswordOnlyWhenSaid) {
    // Lines follow the options' order on the command line, not the record's.
    std::string input = "s3cret\nFido\nPIN: 1234\n";
    // "s3cret" opens the safe, "Fido" goes to --answer and "PIN: 1234" to --other-info, as the
    // options stand from left to right.
    auto r = Cli({"safe", "edit", "Mail", "--password-stdin", "--answer", "-", "--other-info", "-"},
                 &input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("1234"), std::string::npos);
    EXPECT_EQ(Show("OtherInfo"), "PIN: 1234\n");
    EXPECT_EQ(Show("Answer"), "Fido\n");

    // The safe's password now comes from key.txt, so the first line is already the login and the
    // second the record's password.
    input = "alice\nn3w\n";
    r = Cli(
        {"safe", "edit", "Mail", "--key-file", "key.txt", "--login", "-", "--entry-password-stdin"},
        &input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Show("Login"), "alice\n");
    EXPECT_EQ(Show("Password"), "n3w\n");

    // The same empty line is refused in the test above; what makes it valid here is
    // --empty-entry-password.
    input = "\n";
    r = Cli({"safe", "edit", "Mail", "--key-file", "key.txt", "--entry-password-stdin",
             "--empty-entry-password"},
            &input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Show("Password"), "\n");
}

TEST_F(SafeEdgesCliTest, TitlesAndFieldsCannotDriveTheTerminal) {
    std::string input = "pw\n";
    // The title and the note go in with raw control characters. The add has to succeed, since the
    // escaping under test happens when text is printed and not when it is stored.
    auto r = Cli({"safe", "add", "Evil\x1b[2J", "--key-file", "key.txt", "--entry-password-stdin",
                  "--other-info", "a\x07\nb"},
                 &input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cli({"safe", "list", "--key-file", "key.txt"});
    // The control character comes out as the four visible characters \x1b. Mail was stored first
    // and still comes second, so the list does not follow the order of storing.
    EXPECT_EQ(r.out, "Evil\\x1b[2J\nMail\n");
    r = Cli({"safe", "search", "evil", "--key-file", "key.txt"});
    EXPECT_EQ(r.out, "Evil\\x1b[2J\n");
    // The title is given raw, as it is stored; the escaped spelling is only for display and would
    // name another title.
    r = Cli({"safe", "show", "Evil\x1b[2J", "--key-file", "key.txt"});
    EXPECT_NE(r.out.find("Title: Evil\\x1b[2J\n"), std::string::npos) << r.out;
    // In the labelled view the second line of the note is indented by two spaces, so it does not
    // start where the labels do.
    EXPECT_NE(r.out.find("Other information: a\\x07\n  b\n"), std::string::npos) << r.out;
    r = Cli({"safe", "show", "Evil\x1b[2J", "--field", "OtherInfo", "--key-file", "key.txt"});
    // With --field the text comes without label or indent. The "\n" typed in the note comes back
    // as "\r\n", and the last "\n" is the program's own line end.
    EXPECT_EQ(r.out, "a\\x07\r\nb\n");
    r = Cli({"safe", "show", "No\x1b", "--key-file", "key.txt"});
    // Error messages repeat what the user typed, so they need the same escaping as the records.
    EXPECT_EQ(r.err, "quenzel-cli: no record has the title \"No\\x1b\"\n");
}

TEST_F(SafeEdgesCliTest, TheContainerThroughLinksAndItsLeftovers) {
    // A symbolic link is followed for reading and saving, and stays.
    std::filesystem::rename(Pak(), dir.Path("real.pak"));
    // The target lies in another folder than the link, so the save has to work at the target's
    // place and not beside the link.
    std::filesystem::create_symlink(dir.Path("real.pak"), Pak());
    std::string input = "pw\n";
    auto r = Cli({"safe", "add", "New", "--key-file", "key.txt", "--entry-password-stdin"}, &input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Renaming a new file over the link would leave a plain file here, and the list below would
    // still look right. is_symlink looks at the link itself and catches that.
    EXPECT_TRUE(std::filesystem::is_symlink(Pak()));
    EXPECT_EQ(Cli({"safe", "list", "--key-file", "key.txt"}).out, "Mail\nNew\n");

    // One that leads nowhere is refused, and no safe is made in its place.
    std::filesystem::remove(Pak());
    std::filesystem::create_symlink(dir.Path("gone.pak"), Pak());
    r = Cli({"safe", "add", "New", "--key-file", "key.txt", "--entry-password-stdin"}, &input);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    // Checks the place the link points to, where a save that followed it blindly would have made a
    // new safe.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("gone.pak")));
    // remove takes away the link and not a target, so the name is free again for the hard link
    // below.
    std::filesystem::remove(Pak());

    // A second name of the same file waits for the lock of the first.
    std::filesystem::create_hard_link(dir.Path("real.pak"), Pak());
    {
        // The test process holds the lock under one name while the program comes by the other, so
        // the lock must belong to the file and not to its path. With --wait 0 the program gives up
        // at once instead of waiting. The block ends the lock's life before the commands further
        // down need it.
        const auto held = safe::LockSafe(dir.Path("real.pak"));
        r = Cli({"safe", "add", "Other", "--key-file", "key.txt", "--entry-password-stdin",
                 "--wait", "0"},
                &input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("The safe is in use by another program"), std::string::npos) << r.err;
    }

    // A save killed before its rename left its temporary file; the next lock removes it.
    WriteFile(Pak() + ".Ab12Cd", std::string("half a safe"));
    // Both names begin with the safe's own name and differ in the suffix, so cleaning by that
    // beginning alone would delete this file as well.
    WriteFile(Pak() + ".notmine", std::string("kept"));
    // A plain list is enough to trigger the cleaning; no save is needed.
    r = Cli({"safe", "list", "--key-file", "key.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Pak() + ".Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(Pak() + ".notmine"));
}

// What is refused is the value, not the save: the program warns, goes on with 9 and exits with 0,
// and the user's settings file keeps its blocksize=0.
TEST_F(SafeEdgesCliTest, ASaveLeavesOptionsIniAndRefusesABlockSizeOutOfRange) {
    const std::string ini = home.Path("options.ini");
    const std::string text = "[compressor]\nblocksize=0\n";
    WriteFile(ini, text);
    std::string input = "pw\n";
    const auto r =
        Cli({"safe", "add", "New", "--key-file", "key.txt", "--entry-password-stdin"}, &input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // On the log, which the command line writes to standard output.
    EXPECT_EQ(r.out, ini + ": blocksize=0 is not a block size from 1 to 9; 9 is used\n");
    const Bytes after = ReadFile(ini);
    EXPECT_EQ(std::string(after.begin(), after.end()), text);
}

// Read-only media: a read-only bind mount of the safe's folder.
TEST_F(SafeEdgesCliTest, ReadOnlyMediaAreReadWithoutTheLockAndRefuseChanges) {
    const std::string point = dir.Path("ro");
    std::filesystem::create_directory(point);
    // Mounting needs rights that an ordinary user or a container often lacks, so a failure skips
    // the test instead of failing it.
    if (mount(home.Path().c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot bind mount here";
    }
    // Set up between the two mounts, so that the skip below, which returns from the test, also
    // unmounts. As a local it is destroyed before the fixture's folders, which could not be
    // removed cleanly with a mount still inside dir. MNT_DETACH lets the unmount succeed even if
    // something still uses the mount.
    struct Unmount {
        std::string point;
        ~Unmount() { umount2(point.c_str(), MNT_DETACH); }
    } unmount{point};
    // Linux ignores the read-only flag in the call that makes a bind mount, so it takes this
    // second call to set it.
    if (mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        GTEST_SKIP() << "cannot remount read-only here";
    }
    const Bytes before = ReadFile(Pak());
    const std::string pak = point + "/safe.pak";
    auto r = Cli({"safe", "list", "--safe", pak, "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Mail\n");
    // Going without the lock must pass silently: a warning here would turn up each time a safe is
    // read from such media.
    EXPECT_EQ(r.err, "");
    r = Cli({"safe", "show", "Mail", "--field", "Login", "--safe", pak, "--key-file", "key.txt"});
    EXPECT_EQ(r.out, "me\n");
    r = Cli({"safe", "remove", "Mail", "--safe", pak, "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
    // Read through the home folder, which is the same file under its writable path.
    EXPECT_EQ(ReadFile(Pak()), before);
}

}  // namespace
}  // namespace quenzel::testing
