#include "platform/ReplaceFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/Errors.h"
#include "support/TempDir.h"

namespace quenzel::platform {
namespace {

using testing::TempDir;

// A file that must be new is never replaced, whatever appeared at its name
// while it was being written; nothing of it is left behind then.
TEST(ReplaceFileTest, ANewFileNeverReplacesWhatIsThere) {
    TempDir dir;
    const std::string path = dir.Path("export.csv");
    CreateFileAtomically(path, "new", 0600);
    EXPECT_EQ(testing::ReadFile(path), testing::Bytes({'n', 'e', 'w'}));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string other = dir.Path("other");
    testing::WriteFile(other, std::string("theirs"));
    std::filesystem::create_symlink(other, dir.Path("link.csv"));
    for (const std::string& target : {path, dir.Path("link.csv")}) {
        SCOPED_TRACE(target);
        try {
            CreateFileAtomically(target, "passwords", 0600);
            ADD_FAILURE() << "replaced";
        } catch (const core::EFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create \"" + target + "\": it exists");
        }
    }
    EXPECT_EQ(testing::ReadFile(path), testing::Bytes({'n', 'e', 'w'}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.csv")));
    EXPECT_EQ(testing::ReadFile(other), testing::Bytes({'t', 'h', 'e', 'i', 'r', 's'}));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u);  // no temporary file left
}

}  // namespace
}  // namespace quenzel::platform
