#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMiB = 1048576;

// What a second program, a second name or a bad file does to a batch: the files
// end as one transform of their bytes, or as they were.
class SecondRunCliTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(dir.Path("key.txt"), std::string("s3cret")); }

    // The command line under the app folder home (relative to the test folder).
    ProgramResult Cli(const std::string& home, std::vector<std::string> args) {
        args.insert(args.begin(), {"QUENZEL_HOME=" + dir.Path(home), QUENZEL_CLI});
        return RunProgram("env", args, dir.Path());
    }
    ProgramResult Cli(std::vector<std::string> args) { return Cli("home", std::move(args)); }

    TempDir dir;
};

// Two runs over one folder at once (from two app folders, or sharing one):
// each file is enciphered, and later deciphered, exactly once, whichever run
// takes it; the other run skips it or finds it locked (each may find a file the
// other holds when it starts locked: a third run then takes it).
TEST_F(SecondRunCliTest, TwoRunsAtOnceNeverTransformAFileTwice) {
    constexpr int kFiles = 800;
    std::map<std::string, Bytes> originals;
    fs::create_directories(dir.Path("tree/a"));
    fs::create_directories(dir.Path("tree/b"));
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::string(i % 2 ? "tree/a/f" : "tree/b/f") + std::to_string(i);
        originals[name] =
            RandomBytes(1 + static_cast<size_t>(i * 7) % 3000, static_cast<uint32_t>(i));
        WriteFile(dir.Path(name), originals[name]);
    }
    for (const std::string second : {"home", "home2"}) {
        for (const std::string command : {"encipher", "decipher"}) {
            SCOPED_TRACE(command + " beside a run from " + second);
            const std::vector<std::string> args = {command, "--key-file", "key.txt", "tree"};
            auto first = std::async(std::launch::async, [&] { return Cli("home", args); });
            auto other = std::async(std::launch::async, [&] { return Cli(second, args); });
            // 3: a run that found nothing left to decipher (the other had it all).
            for (auto* run : {&first, &other}) {
                const auto r = run->get();
                EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3 || r.exitCode == 4) << r.err;
            }
            auto r = Cli(args);  // 3 when the two left nothing to decipher
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3 || r.exitCode == 4) << r.err;
            r = Cli({"check", "--decipher", "--key-file", "key.txt", "tree"});
            // Enciphered once each: all of them decipher, none holds a second trailer.
            EXPECT_EQ(r.exitCode, command == "encipher" ? 0 : 3) << r.out;
        }
        for (const auto& [name, bytes] : originals) {
            ASSERT_TRUE(ReadFile(dir.Path(name)) == bytes) << name;
        }
    }
}

// The name feeds the key: a file deciphered under another name (a hard link,
// or renamed since) does not match its CRC and is put back as it was, trailer
// and all, so that it still deciphers under its own name.
TEST_F(SecondRunCliTest, DecipheringUnderAnotherNameLeavesTheFileEnciphered) {
    struct Case {
        const char* name;
        size_t size;
        bool link;  // else renamed
    };
    const Case cases[] = {
        {"small-link", 5000, true},
        {"small-renamed", 5000, false},
        {"large-link", 9 * kMiB + 3, true},  // more than one journal window
        {"large-renamed", 2 * kMiB + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = dir.Path(c.name);
        const std::string other = original + "-other";
        const Bytes plain = RandomBytes(c.size, static_cast<uint32_t>(c.size));
        WriteFile(original, plain);
        auto r = Cli({"encipher", "--key-file", "key.txt", c.name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Bytes enciphered = ReadFile(original);
        if (c.link) {
            ASSERT_EQ(link(original.c_str(), other.c_str()), 0);
        } else {
            fs::rename(original, other);
        }

        r = Cli({"decipher", "--key-file", "key.txt", fs::path(other).filename()});
        EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
        EXPECT_NE(r.out.find("File was deciphered incorrectly"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(fs::path(other).filename().string() + " was left enciphered"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("deciphering completed"), std::string::npos) << r.out;
        EXPECT_TRUE(ReadFile(other) == enciphered);

        if (!c.link) {
            fs::rename(other, original);
        }
        r = Cli({"decipher", "--key-file", "key.txt", c.name});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(ReadFile(original) == plain);
    }
}

// In a folder, a file with two names deciphers under the one it was enciphered
// under, whichever of them the folder lists first.
TEST_F(SecondRunCliTest, AFolderDeciphersAHardLinkedFileUnderItsOwnName) {
    for (const char* linkName : {"a-link", "z-link", "m-link"}) {
        SCOPED_TRACE(linkName);
        fs::remove_all(dir.Path("tree"));
        fs::create_directories(dir.Path("tree"));
        const Bytes plain = RandomBytes(3000, 5);
        WriteFile(dir.Path("tree/m-file"), plain);
        ASSERT_EQ(Cli({"encipher", "--key-file", "key.txt", "tree/m-file"}).exitCode, 0);
        ASSERT_EQ(link(dir.Path("tree/m-file").c_str(),
                       dir.Path(std::string("tree/") + linkName).c_str()),
                  0);
        const auto r = Cli({"decipher", "--key-file", "key.txt", "tree"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Completed deciphering of: tree/m-file"), std::string::npos) << r.out;
        EXPECT_TRUE(ReadFile(dir.Path("tree/m-file")) == plain);
    }
}

// A file that cannot be worked on (here: a path longer than the system takes)
// is named with its reason, and the batch does every other file and ends with
// its summary and exit 4.
TEST_F(SecondRunCliTest, ABatchGoesOnPastAFileItCannotTake) {
    fs::create_directories(dir.Path("tree"));
    WriteNumberedFiles(dir.Path("tree"), 6, 100);
    // Made one folder at a time: the whole path is too long for the system.
    const auto cwd = fs::current_path();
    ASSERT_EQ(chdir(dir.Path("tree").c_str()), 0);
    for (int depth = 0; depth < 22; ++depth) {
        const std::string name(200, 'd');
        ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
        ASSERT_EQ(chdir(name.c_str()), 0);
    }
    WriteFile("long", std::string("some text"));
    fs::current_path(cwd);

    auto r = Cli({"encipher", "--key-file", "key.txt", "tree"});
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("/long"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("enciphering completed"), std::string::npos) << r.out;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fs::file_size(dir.Path("tree/f" + std::to_string(i))), 112u) << i;
    }

    // So does an argument among several: the others are still done.
    WriteFile(dir.Path("last.txt"), std::string("last"));
    r = Cli({"decipher", "--key-file", "key.txt", "missing.txt", "tree", "last.txt"});
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("deciphering completed"), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(dir.Path("tree/f0")), 100u);
}

// A folder the batch does not enter (another file system mounted there) is
// not done: the batch says so and exits 4, not 0.
TEST_F(SecondRunCliTest, AFolderNotEnteredIsNotCountedAsDone) {
    fs::create_directories(dir.Path("tree/usb"));
    fs::create_directories(dir.Path("disk"));
    WriteFile(dir.Path("tree/doc"), std::string("text"));
    WriteFile(dir.Path("disk/inside"), std::string("other"));
    const std::string usb = dir.Path("tree/usb");
    if (geteuid() != 0 || std::system(("mount --bind " + ShellQuote(dir.Path("disk")) + " " +
                                       ShellQuote(usb) + " 2>/dev/null")
                                          .c_str()) != 0) {
        GTEST_SKIP() << "no bind mount here";
    }
    const auto r = Cli({"encipher", "--key-file", "key.txt", "tree"});
    EXPECT_EQ(std::system(("umount " + ShellQuote(usb)).c_str()), 0);
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("Skipped tree/usb: another file system is mounted there"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(fs::file_size(dir.Path("tree/doc")), 16u);
    EXPECT_EQ(fs::file_size(dir.Path("disk/inside")), 5u);
}

// A check reads and tells: it leaves a read-only file read-only, in a folder
// and alone.
TEST_F(SecondRunCliTest, ACheckChangesNoMode) {
    fs::create_directories(dir.Path("tree"));
    WriteFile(dir.Path("tree/plain"), std::string("plain text"));
    WriteFile(dir.Path("tree/ciphered"), std::string("secret text"));
    ASSERT_EQ(Cli({"encipher", "--key-file", "key.txt", "tree/ciphered"}).exitCode, 0);
    for (const char* name : {"tree/plain", "tree/ciphered"}) {
        ASSERT_EQ(chmod(dir.Path(name).c_str(), 0444), 0);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--key-file", "key.txt", "tree"},
          {"check", "--decipher", "--key-file", "key.txt", "tree"},
          {"check", "--key-file", "key.txt", "tree/plain"},
          {"check", "--decipher", "--key-file", "key.txt", "tree/ciphered"}}) {
        SCOPED_TRACE(args.back() + (args[1] == "--decipher" ? " --decipher" : ""));
        const auto r = Cli(args);
        EXPECT_NE(r.exitCode, 1) << r.out << r.err;
        for (const char* name : {"tree/plain", "tree/ciphered"}) {
            struct stat st {};
            ASSERT_EQ(stat(dir.Path(name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0444u) << name;
        }
    }
}

}  // namespace
}  // namespace quenzel::testing
