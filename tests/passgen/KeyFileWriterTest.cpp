/*
 * Writes passwords to key files in a temporary folder and checks the result on disk: the bytes,
 * the permission bits, and which names the folder holds afterwards. Password supplies predictable
 * text, while ModeOf and Names inspect what WriteKeyFile leaves behind. The cases run from a new
 * file, through replacing a file or a symbolic link, to targets that cannot be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/Errors.h"
#include "passgen/DrawPassword.h"
#include "passgen/KeyFileWriter.h"
#include "support/TempDir.h"

namespace quenzel::passgen {
namespace {

using namespace quenzel::testing;
namespace fs = std::filesystem;

// The length must be at least 1, because DrawPassword returns nothing for 0 and the result is
// dereferenced unchecked. Bytes run 200, 207, 214, 221, 228 and index the 12 characters modulo 12,
// giving 8, 3, 10, 5, 0: even a five-character password holds the non-ASCII byte 0xC0.
core::SecretText Password(int length) {
    auto drawn = DrawPassword(
        [](uint8_t* buffer, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                buffer[i] = static_cast<uint8_t>(i * 7 + 200);
            }
        },
        "0123456789\xC0\xFF", length);
    return std::move(*drawn);
}

mode_t ModeOf(const std::string& path) {
    // lstat describes a symbolic link itself; stat would follow it and hide whether the link was
    // replaced.
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    return st.st_mode;
}

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteKeyFile, ExactlyThePasswordOwnerOnly) {
    TempDir dir;
    const auto password = Password(16);
    WriteKeyFile(dir.Path("key.txt"), password);
    const Bytes content = ReadFile(dir.Path("key.txt"));
    EXPECT_EQ(content.size(), 16u);
    EXPECT_EQ(std::string(content.begin(), content.end()), password.Text());
    EXPECT_NE(content.back(), '\n');
    EXPECT_EQ(ModeOf(dir.Path("key.txt")) & 07777, 0600u);
}

TEST(WriteKeyFile, ReplacesTheFileNeverTheLinkTarget) {
    TempDir dir;
    // At 34 bytes this is longer than the new five-byte password, so leftover old content would
    // show; mode 0644 must not carry over either.
    WriteFile(dir.Path("old.txt"), std::string("a much longer old key that must go"));
    chmod(dir.Path("old.txt").c_str(), 0644);
    WriteFile(dir.Path("elsewhere"), std::string("not a key"));
    fs::create_symlink(dir.Path("elsewhere"), dir.Path("link.txt"));

    const auto password = Password(5);
    WriteKeyFile(dir.Path("old.txt"), password);
    WriteKeyFile(dir.Path("link.txt"), password);
    EXPECT_EQ(ReadFile(dir.Path("old.txt")), Bytes(password.Text().begin(), password.Text().end()));
    EXPECT_EQ(ModeOf(dir.Path("old.txt")) & 07777, 0600u);
    EXPECT_TRUE(S_ISREG(ModeOf(dir.Path("link.txt"))));
    EXPECT_EQ(ReadFile(dir.Path("elsewhere")),
              Bytes({'n', 'o', 't', ' ', 'a', ' ', 'k', 'e', 'y'}));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"elsewhere", "link.txt", "old.txt"}));
}

TEST(WriteKeyFile, FailureNamesTheFileAndLeavesNothingBehind) {
    TempDir dir;
    // A file cannot be renamed over a directory, and the file inside keeps the directory from
    // being removed as empty.
    fs::create_directory(dir.Path("taken.txt"));
    WriteFile(dir.Path("taken.txt/inside"), std::string("kept"));
    try {
        WriteKeyFile(dir.Path("taken.txt"), Password(8));
        FAIL() << "no error";
    } catch (const core::EFileError& e) {
        EXPECT_EQ(e.Path(), dir.Path("taken.txt"));
        EXPECT_NE(std::string(e.what()).find(dir.Path("taken.txt")), std::string::npos);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"taken.txt"});
    EXPECT_EQ(ReadFile(dir.Path("taken.txt/inside")), Bytes({'k', 'e', 'p', 't'}));
    EXPECT_THROW(WriteKeyFile(dir.Path("missing/key.txt"), Password(8)), core::EFileError);
}

}  // namespace
}  // namespace quenzel::passgen
