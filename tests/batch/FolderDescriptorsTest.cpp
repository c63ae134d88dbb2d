#include "batch/FolderDescriptors.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/FreeFileLoop.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::batch {
namespace {

namespace fs = std::filesystem;
using namespace quenzel::testing;

// A tree with more folders than a batch keeps open, under a descriptor limit
// that holding every folder would break: every file is still opened, by name
// in its folder, however the folders come and go.
TEST(FolderDescriptorsTest, AWideTreeStaysWithinTheDescriptorLimit) {
    TempDir dir;
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
    constexpr size_t kFolders = FolderDescriptors::kMostOpen + 150;
    for (size_t i = 0; i < kFolders; ++i) {
        const std::string folder = dir.Path("tree/f" + std::to_string(i) + "/inner");
        fs::create_directories(folder);
        WriteFile(folder + "/file", std::string("x"));
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const rlim_t limit = FolderDescriptors::kMostOpen + 64;
        const rlimit lower{limit, limit};
        if (setrlimit(RLIMIT_NOFILE, &lower) != 0) {
            _exit(2);
        }
        RecordingFeedback feedback;
        const auto tree = CollectBatch(dir.Path("tree"), feedback);
        size_t worked = 0;
        // Twice over, so that folders let go of are opened again.
        for (int round = 0; round < 2; ++round) {
            const auto end =
                ForEachFreeFile(tree, feedback, {1},
                                [&](size_t, const std::string&, core::Feedback&) { ++worked; });
            if (end.locked != 0) {
                _exit(3);
            }
        }
        _exit(tree.files.size() == kFolders && worked == 2 * kFolders ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Names of a tree's files as the folder walk lists them, and where they lie.
TEST(FolderDescriptorsTest, EachFileIsFoundByItsFolderAndName) {
    TempDir dir;
    fs::create_directories(dir.Path("top/a/b"));
    WriteFile(dir.Path("top/one"), std::string("1"));
    WriteFile(dir.Path("top/a/b/two"), std::string("2"));
    RecordingFeedback feedback;
    const auto tree = CollectBatch(dir.Path("top") + "/", feedback);
    ASSERT_EQ(tree.files.size(), 2u);
    for (size_t i = 0; i < tree.files.size(); ++i) {
        const auto folder = tree.folders->Get(tree.folderOf[i]);
        EXPECT_EQ(platform::JoinPath(folder->Path(), tree.Name(i)), tree.files[i]);
        EXPECT_EQ(tree.AbsolutePath(i), fs::absolute(tree.files[i]).string());
    }
}

}  // namespace
}  // namespace quenzel::batch
