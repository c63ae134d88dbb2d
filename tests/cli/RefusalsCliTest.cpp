#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

namespace fs = std::filesystem;

class RefusalsCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.Path("home/journal"));
        WriteFile(dir.Path("key.txt"), std::string("s3cret"));
        WriteFile(dir.Path("home/safe.pak"), safe);
        WriteFile(dir.Path("home/journal/0.qjl"), Bytes());
    }

    ProgramResult Cli(std::vector<std::string> args) {
        return RunProgram(QUENZEL_CLI, args, dir.Path());
    }

    TempDir dir;
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
    const Bytes safe = RandomBytes(300, 8);
};

// The app folder holds the journals, the safe and the settings: encipher,
// decipher and wipe refuse it as a whole, a folder holding it, and anything in
// it, under whatever spelling, before they touch or ask anything.
TEST_F(RefusalsCliTest, TheAppFolderIsRefusedAsAWhole) {
    struct Case {
        std::string target;
        std::string reason;
    };
    const std::string app = dir.Path("home") + "/";
    const Case cases[] = {
        {dir.Path("home"), "it is Quenzel's app folder"},
        {"home/", "it is Quenzel's app folder"},
        {"./home/journal/../", "it is Quenzel's app folder"},
        {dir.Path(), "it holds Quenzel's app folder \"" + app + "\""},
        {".", "it holds Quenzel's app folder \"" + app + "\""},
        {"home/safe.pak", "it lies in Quenzel's app folder \"" + app + "\""},
        {"home/journal", "it lies in Quenzel's app folder \"" + app + "\""},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"encipher", "--key-file", "key.txt"},
        {"decipher", "--key-file", "key.txt"},
        {"wipe", "--yes"},
    };
    for (const auto& c : cases) {
        for (auto args : commands) {
            SCOPED_TRACE(args[0] + " " + c.target);
            args.push_back(c.target);
            const auto r = Cli(args);
            EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
            EXPECT_EQ(r.err.rfind("quenzel-cli: Refusing \"" + c.target + "\": " + c.reason, 0), 0u)
                << r.err;
            EXPECT_NE(r.err.find("the recovery journals, the password safe and the settings"),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(ReadFile(dir.Path("home/safe.pak")) == safe);
            EXPECT_TRUE(fs::exists(dir.Path("home/journal/0.qjl")));
            EXPECT_TRUE(ReadFile(dir.Path("key.txt")) == Bytes({'s', '3', 'c', 'r', 'e', 't'}));
        }
    }
}

// The app folder is kept before it exists and for what does not exist yet: a
// key file is never made inside it, and a tree that will hold it is refused
// before its first journal is made there.
TEST_F(RefusalsCliTest, AppFolderToComeIsRefusedToo) {
    auto r = Cli({"genpass", "--key-file", "home/new.key"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find("it lies in Quenzel's app folder"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.Path("home/new.key")));

    fs::create_directories(dir.Path("tree"));
    WriteFile(dir.Path("tree/doc"), std::string("text"));
    for (const char* command : {"encipher", "wipe"}) {
        SCOPED_TRACE(command);
        const ScopedEnv later{"QUENZEL_HOME", dir.Path("tree/app")};
        r = std::string(command) == "wipe" ? Cli({"wipe", "--yes", "tree"})
                                           : Cli({"encipher", "--key-file", "key.txt", "tree"});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.err.find("it holds Quenzel's app folder"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.Path("tree/app")));
        EXPECT_TRUE(ReadFile(dir.Path("tree/doc")) == Bytes({'t', 'e', 'x', 't'}));
    }
}

// genpass never replaces a key file by accident: an existing target needs
// --force, and even then only a regular file (or a link, as a name) outside
// the app folder is replaced. An empty file name is a usage error wherever a
// key file is named.
TEST_F(RefusalsCliTest, KeyFilesAreNeverReplacedOrNamedByAccident) {
    auto r = Cli({"genpass", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("key.txt exists"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(dir.Path("key.txt")) == Bytes({'s', '3', 'c', 'r', 'e', 't'}));
    r = Cli({"genpass", "--length", "9", "--force", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.Path("key.txt")).size(), 9u);

    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    r = Cli({"genpass", "--force", "--key-file", "fifo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("only a regular file or a link is replaced"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir.Path("fifo")));

    r = Cli({"genpass", "--force", "--key-file", dir.Path("home/safe.pak")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("it lies in Quenzel's app folder"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(dir.Path("home/safe.pak")) == safe);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"genpass", "--key-file", ""},
          {"encipher", "--key-file", "", "key.txt"},
          {"recover", "--key-file", ""},
          {"safe", "list", "--key-file", ""}}) {
        SCOPED_TRACE(args[0]);
        r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("the file name is empty"), std::string::npos) << r.err;
    }
}

// Every command that works under a password takes it the same way: --key-file
// and --password-stdin exclude each other, and with neither (and no terminal to
// ask on) the command stops before it touches anything.
TEST_F(RefusalsCliTest, EveryCommandUnderAPasswordTakesItTheSameWay) {
    WriteFile(dir.Path("doc"), std::string("text"));
    WriteFile(dir.Path("in.csv"), std::string("Title,Username,Password,URL,Notes\na,b,c,d,e\n"));
    const std::vector<std::vector<std::string>> commands = {
        {"encipher", "doc"},  {"decipher", "doc"},     {"check", "doc"},
        {"recover"},          {"safe", "list"},        {"safe", "show", "t"},
        {"safe", "add", "t"}, {"safe", "edit", "t"},   {"safe", "remove", "t"},
        {"safe", "pack"},     {"safe", "passwd"},      {"safe", "import", "in.csv"},
        {"safe", "export"},   {"safe", "search", "x"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command.back());
        auto both = command;
        both.insert(both.end(), {"--key-file", "key.txt", "--password-stdin"});
        auto r = Cli(both);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("excludes"), std::string::npos) << r.err;

        // recover asks only when something waits for it.
        if (command[0] != "recover") {
            r = Cli(command);
            EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
            EXPECT_EQ(r.err,
                      "quenzel-cli: No password: give --key-file FILE or --password-stdin (there "
                      "is no terminal to ask on)\n");
        }
        EXPECT_TRUE(ReadFile(dir.Path("doc")) == Bytes({'t', 'e', 'x', 't'}));
        EXPECT_TRUE(ReadFile(dir.Path("home/safe.pak")) == safe);
    }
}

// A key file larger than 16 MiB is no key file: it is refused, naming its
// size, before it is read.
TEST_F(RefusalsCliTest, AKeyFileAbove16MiBIsRefused) {
    const std::string big = dir.Path("big.key");
    WriteFile(big, std::string("x"));
    fs::resize_file(big, 16 * 1048576 + 1);
    WriteFile(dir.Path("doc"), std::string("text"));
    const auto r = Cli({"encipher", "--key-file", "big.key", "doc"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("it is 16777217 bytes long, more than the 16 MiB"), std::string::npos)
        << r.err;
    EXPECT_TRUE(ReadFile(dir.Path("doc")) == Bytes({'t', 'e', 'x', 't'}));
}

// A file whose full path is 4,096 bytes long can be reached by a relative path
// but not opened again by recovery: it is refused before it is touched.
TEST_F(RefusalsCliTest, APathOpenCannotTakeIsRefusedBeforeTheFileIsTouched) {
    std::string relative;
    std::string absolute = dir.Path();
    const std::string name(200, 'd');
    while (absolute.size() + 1 + name.size() + 1 + 200 < 4096) {
        relative += (relative.empty() ? "" : "/") + name;
        absolute += "/" + name;
    }
    fs::create_directories(absolute);
    const std::string last(4096 - absolute.size() - 1, 'f');
    relative += "/" + last;
    absolute += "/" + last;
    ASSERT_EQ(absolute.size(), 4096u);
    {
        // Written through the working folder: the full path is too long for open().
        const fs::path old = fs::current_path();
        fs::current_path(dir.Path());
        WriteFile(relative, std::string("long"));
        fs::current_path(old);
    }
    const auto r = Cli({"encipher", "--key-file", "key.txt", relative});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("its full path is longer than 4095 bytes"), std::string::npos) << r.err;
    const fs::path old = fs::current_path();
    fs::current_path(dir.Path());
    EXPECT_TRUE(ReadFile(relative) == Bytes({'l', 'o', 'n', 'g'}));
    fs::current_path(old);
    EXPECT_EQ(Cli({"recover", "--key-file", "key.txt"}).out, "Nothing to recover.\n");
}

// A name's line break or escape sequence never reaches the terminal or a log
// line raw: each line of the output is one line of the log.
TEST_F(RefusalsCliTest, ControlCharactersInNamesAreEscaped) {
    fs::create_directories(dir.Path("w"));
    WriteFile(dir.Path("w/two\nlines"), std::string("a"));
    WriteFile(dir.Path("w/red\x1b[31m"), std::string("b"));
    const auto r = Cli({"encipher", "--key-file", "key.txt", "w"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Starting enciphering of: w/two\\nlines\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Completed enciphering of: w/red\\x1b[31m\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find("two\nlines"), std::string::npos);
}

}  // namespace
}  // namespace quenzel::testing
