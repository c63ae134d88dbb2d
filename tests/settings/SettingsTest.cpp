/*
 * Exercises reading and writing of an INI file on disk, with a fresh temporary folder for each
 * test that touches files. Reads fall back to a default or to an empty optional. Writes change one
 * key by replacing the whole file, so the tests look at everything else as well: comments, order,
 * raw bytes, file mode, links and the keys of another process. Where a write has to be refused,
 * they check both the error and that what was on disk is still there.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using settings::Settings;

// Copies by range, so NUL bytes in the file survive into the string and count in comparisons.
std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(SettingsInteger, WholeNumbersAndHexadecimal) {
    // Decimal text has to fit an int, while hexadecimal may use all 32 bits and is taken as a bit
    // pattern: 0xFFFFFFFF gives -1, and 0x100000000 needs a 33rd bit and fails. The whole text has
    // to be a number, so a trailing space or a fraction gives nothing. The lowest int is written
    // as a subtraction because 2147483648 does not fit an int literal.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"3", 3},
        {"-5", -5},
        {"+7", 7},
        {"0", 0},
        {"0x2", 2},
        {"0X1f", 31},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"3 ", std::nullopt},
        {"1.5", std::nullopt},
        {"$10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(settings::ParseSettingsInteger(text), expected) << '"' << text << '"';
    }
}

TEST(Settings, MissingFileSectionOrKeyGivesTheDefault) {
    TempDir dir;
    Settings settings(dir.Path("options.ini"));
    EXPECT_EQ(settings.ReadInteger("wiper", "file-wipe-steps", 3), 3);
    EXPECT_FALSE(settings.ReadString("main", "charset"));

    // The Settings object was made before this file existed, and the reads below still have to see
    // it. The content covers an empty value, a section without the wanted key, and a section that
    // is absent.
    WriteFile(dir.Path("options.ini"), std::string("[main]\ncharset=\n[wiper]\nother=1\n"));
    EXPECT_EQ(settings.ReadString("main", "charset"), std::string());  // exists, empty
    EXPECT_EQ(settings.ReadInteger("wiper", "file-wipe-steps", 3), 3);
    EXPECT_EQ(settings.ReadInteger("compressor", "blocksize", 9), 9);
}

TEST(Settings, WritingKeepsCommentsOrderOtherKeysAndRawBytes) {
    TempDir dir;
    const std::string path = dir.Path("options.ini");
    // The value holds a backslash, a comma and two bytes that are not valid UTF-8. All of them
    // have to pass through reading and rewriting without escaping or conversion.
    WriteFile(path, std::string("; my settings\n[main]\ncharset=a\\b,c\xE9\xFF\n"
                                "\n; passes\n[wiper]\nfile-wipe-steps=0x2\nkeep=yes\n"));
    Settings settings(path);
    EXPECT_EQ(settings.ReadInteger("wiper", "file-wipe-steps", 3), 2);
    EXPECT_EQ(settings.ReadString("main", "charset"), std::string("a\\b,c\xE9\xFF"));

    // The number stays the same but its text changes from 0x2 to 2, which shows that the line was
    // really rewritten.
    settings.WriteInteger("wiper", "file-wipe-steps", 2);
    settings.WriteInteger("compressor", "blocksize", 9);
    const std::string text = Text(ReadFile(path));
    EXPECT_NE(text.find("; my settings"), std::string::npos) << text;
    EXPECT_NE(text.find("; passes"), std::string::npos) << text;
    EXPECT_NE(text.find("charset=a\\b,c\xE9\xFF"), std::string::npos) << text;
    // The changed key keeps its place ahead of keep=yes instead of moving to the end of its
    // section.
    EXPECT_NE(text.find("file-wipe-steps=2\nkeep=yes"), std::string::npos) << text;
    EXPECT_LT(text.find("[main]"), text.find("[wiper]"));
    EXPECT_LT(text.find("[wiper]"), text.find("[compressor]"));
    EXPECT_EQ(settings.ReadInteger("compressor", "blocksize", 0), 9);

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // After a write, the file can be read and written by its owner and by nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Settings, AFailedWriteNamesTheFileAndLeavesItAsItWas) {
    TempDir dir;
    // The folder "gone" is not created, so the write has nowhere to put the file, and the error
    // has to carry the full path.
    Settings missingFolder(dir.Path("gone/options.ini"));
    try {
        missingFolder.WriteInteger("wiper", "file-wipe-steps", 3);
        FAIL() << "no error";
    } catch (const settings::ESettingsError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.Path("gone/options.ini")), std::string::npos)
            << e.what();
    }

    // A file that cannot be read is not overwritten with only the new key.
    const std::string folderInstead = dir.Path("options.ini");
    // A folder under the file's name makes reading fail even for root, whom file permissions would
    // not stop.
    std::filesystem::create_directory(folderInstead);
    EXPECT_THROW(Settings(folderInstead).WriteString("main", "charset", "x"),
                 settings::ESettingsError);
    EXPECT_TRUE(std::filesystem::is_directory(folderInstead));
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path().filename(), "options.ini");
}

// A value that would end its line (and start keys of its own) is refused, and
// the file stays byte for byte as it was.
TEST(Settings, LineBreaksAndNulAreRefused) {
    TempDir dir;
    const std::string path = dir.Path("options.ini");
    const std::string before = "[main]\ncharset=abc\n";
    WriteFile(path, before);
    Settings settings(path);
    struct Case {
        std::string key, value;
    };
    // Written as they are, the first value would add a key to [main] and the second would open a
    // [wiper] section through bare carriage returns. The third needs its length of 3 because a
    // plain literal would end at the NUL. The last puts the line break in the key, with a harmless
    // value.
    const std::vector<Case> cases = {
        {"charset", "x\nfile-wipe-steps=0"},
        {"charset", "x\r[wiper]\rfile-wipe-steps=0"},
        {"charset", std::string("x\0y", 3)},
        {"charset\nfile-wipe-steps", "0"},
    };
    for (const auto& c : cases) {
        try {
            settings.WriteString("main", c.key, c.value);
            ADD_FAILURE() << "no error for " << c.value;
        } catch (const settings::ESettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(Text(ReadFile(path)), before);
    }
    // The second case tried to bring in exactly this section and key, so finding it here would
    // mean that a value was read as lines.
    EXPECT_FALSE(settings.ReadString("wiper", "file-wipe-steps"));
}

// A NUL byte in the file would end what the parser sees: writing would drop
// everything after it, so the file is left alone.
TEST(Settings, AFileHoldingANulIsNotRewritten) {
    TempDir dir;
    const std::string path = dir.Path("options.ini");
    // The length of 45 counts every byte of the text, including the NUL and what follows it.
    // Without it, the string would end after "charset=a".
    const std::string before("[main]\ncharset=a\0b\n[wiper]\nfile-wipe-steps=4\n", 45);
    WriteFile(path, before);
    EXPECT_THROW(Settings(path).WriteInteger("compressor", "blocksize", 9),
                 settings::ESettingsError);
    EXPECT_EQ(Text(ReadFile(path)), before);
}

// Through a symbolic link (relative or absolute, even one whose target is not
// there yet) the target is replaced beside itself and the link stays a link.
TEST(Settings, WritingThroughALinkReplacesItsTarget) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path("home"));
    std::filesystem::create_directories(dir.Path("real"));
    struct Case {
        std::string link, target;
        bool targetExists;
    };
    // A relative link is resolved from the folder that holds it, so "../real" starts at home. The
    // third case takes two hops, from home/options.ini to real/chain to real/new.ini, and the last
    // of these does not exist before the write.
    const std::vector<Case> cases = {
        {"../real/options.ini", dir.Path("real/options.ini"), true},
        {dir.Path("real/absolute.ini"), dir.Path("real/absolute.ini"), true},
        {"../real/chain", dir.Path("real/new.ini"), false},  // chain -> new.ini, missing
    };
    std::filesystem::create_symlink("new.ini", dir.Path("real/chain"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = dir.Path("home/options.ini");
        // This removes the link itself and leaves its target, so each case starts with a new link
        // under the same name.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(c.link, link);
        if (c.targetExists) {
            WriteFile(c.target, std::string("[main]\ncharset=kept\n"));
        }
        Settings(link).WriteInteger("wiper", "file-wipe-steps", 5);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), c.link);
        const std::string text = Text(ReadFile(c.target));
        EXPECT_NE(text.find("file-wipe-steps=5"), std::string::npos) << text;
        // An existing target keeps its old key beside the new one; a target created by the write
        // has no such line.
        EXPECT_EQ(text.find("charset=kept") != std::string::npos, c.targetExists) << text;
        EXPECT_EQ(Settings(link).ReadInteger("wiper", "file-wipe-steps", 0), 5);
        // The lock file is named after the final target, not the link, and remains after the
        // write. Writers that come through different links to one file therefore meet at the same
        // lock.
        EXPECT_TRUE(std::filesystem::exists(c.target + ".lock"));
    }
    // Nothing beside the link but the link: no lock file, no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("home")),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("real/chain")));
}

// The window and the command line each read, change and replace the whole
// file; in turn under the lock, neither loses the other's keys.
TEST(Settings, TwoWritersInTurnKeepEachOthersKeys) {
    TempDir dir;
    const std::string path = dir.Path("options.ini");
    // Each process makes 40 separate writes, each replacing the whole file, which gives the two
    // many chances to overlap.
    constexpr int kKeys = 40;
    std::vector<pid_t> writers;
    for (const char* section : {"window", "cli"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Settings settings(path);
            for (int i = 0; i < kKeys; ++i) {
                settings.WriteInteger(section, "key" + std::to_string(i), i);
            }
            // Ends the child at once. Returning would let it carry on with the parent's test run,
            // and a normal exit could flush output buffers copied from the parent a second time.
            _exit(0);
        }
        writers.push_back(pid);
    }
    // Both children have to be finished before the file is read, or keys still to be written would
    // look lost.
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Settings settings(path);
    for (const char* section : {"window", "cli"}) {
        for (int i = 0; i < kKeys; ++i) {
            // The default of -1 lies outside the written values 0 to 39, so a lost key cannot pass
            // for a stored one.
            EXPECT_EQ(settings.ReadInteger(section, "key" + std::to_string(i), -1), i)
                << section << " " << i;
        }
    }
}

}  // namespace
}  // namespace quenzel::testing
