/*
 * Checks the reading and writing of the options file: how integers are parsed, when a default is
 * given, what a write preserves and how it fails. The tests put raw bytes on disk and compare them
 * with what a Settings object reads, or write through the object and inspect the file itself.
 */
#include "core/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using core::Settings;

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(SettingsInteger, WholeNumbersAndHexadecimal) {
    // Hexadecimal is taken as a 32-bit pattern, so 0xFFFFFFFF is -1, while the decimal 2147483648
    // is one past the largest int and is refused. The whole text must be a number: a trailing
    // space or an empty digit part after 0x gives no value. The smallest int is spelled as a
    // subtraction because 2147483648 does not fit an int literal.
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
        EXPECT_EQ(core::ParseSettingsInteger(text), expected) << '"' << text << '"';
    }
}

TEST(Settings, MissingFileSectionOrKeyGivesTheDefault) {
    TempDir dir;
    Settings settings(dir.Path("options.ini"));
    EXPECT_EQ(settings.ReadInteger("wiper", "file-wipe-steps", 3), 3);
    EXPECT_FALSE(settings.ReadString("main", "charset"));

    // Written after settings was built and had already been read, so the same object must pick up
    // a file that appears later. An empty value counts as present and a missing key does not, even
    // when its section exists.
    WriteFile(dir.Path("options.ini"), std::string("[main]\ncharset=\n[wiper]\nother=1\n"));
    EXPECT_EQ(settings.ReadString("main", "charset"), std::string());  // exists, empty
    EXPECT_EQ(settings.ReadInteger("wiper", "file-wipe-steps", 3), 3);
    EXPECT_EQ(settings.ReadInteger("compressor", "blocksize", 9), 9);
}

TEST(Settings, WritingKeepsCommentsOrderOtherKeysAndRawBytes) {
    TempDir dir;
    const std::string path = dir.Path("options.ini");
    // The bytes \xE9\xFF are not valid UTF-8, and the backslash and comma could be taken for
    // syntax; all must come back exactly as stored.
    WriteFile(path, std::string("; my settings\n[main]\ncharset=a\\b,c\xE9\xFF\n"
                                "\n; passes\n[wiper]\nfile-wipe-steps=0x2\nkeep=yes\n"));
    Settings settings(path);
    EXPECT_EQ(settings.ReadInteger("wiper", "file-wipe-steps", 3), 2);
    EXPECT_EQ(settings.ReadString("main", "charset"), std::string("a\\b,c\xE9\xFF"));

    // The number is the same as before, but its spelling changes from 0x2 to 2, which shows that
    // the line was rewritten in place. The compressor section does not exist yet and must be added
    // after the others.
    settings.WriteInteger("wiper", "file-wipe-steps", 2);
    settings.WriteInteger("compressor", "blocksize", 9);
    const std::string text = Text(ReadFile(path));
    EXPECT_NE(text.find("; my settings"), std::string::npos) << text;
    EXPECT_NE(text.find("; passes"), std::string::npos) << text;
    EXPECT_NE(text.find("charset=a\\b,c\xE9\xFF"), std::string::npos) << text;
    EXPECT_NE(text.find("file-wipe-steps=2\nkeep=yes"), std::string::npos) << text;
    EXPECT_LT(text.find("[main]"), text.find("[wiper]"));
    EXPECT_LT(text.find("[wiper]"), text.find("[compressor]"));
    EXPECT_EQ(settings.ReadInteger("compressor", "blocksize", 0), 9);

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // After a write only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Settings, AFailedWriteNamesTheFileAndLeavesItAsItWas) {
    TempDir dir;
    Settings missingFolder(dir.Path("gone/options.ini"));
    try {
        // The folder "gone" is never created, so the write has nowhere to go.
        missingFolder.WriteInteger("wiper", "file-wipe-steps", 3);
        FAIL() << "no error";
    } catch (const core::ESettingsError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.Path("gone/options.ini")), std::string::npos)
            << e.what();
    }

    // A file that cannot be read is not overwritten with only the new key.
    const std::string folderInstead = dir.Path("options.ini");
    // A folder under the file's name cannot be read as a file even by root, whom permission bits
    // would not stop.
    std::filesystem::create_directory(folderInstead);
    EXPECT_THROW(Settings(folderInstead).WriteString("main", "charset", "x"), core::ESettingsError);
    EXPECT_TRUE(std::filesystem::is_directory(folderInstead));
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path())->path().filename(), "options.ini");
}

}  // namespace
}  // namespace quenzel::testing
