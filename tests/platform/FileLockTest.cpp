#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "core/Errors.h"
#include "support/TempDir.h"

namespace quenzel::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

TEST(FileLockTest, OneHolderAtATimeUntilItGoes) {
    TempDir dir;
    const std::string path = dir.Path("safe.pak.lock");
    auto first = FileLock::Acquire(path, 0ms);
    ASSERT_TRUE(first.has_value());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Another open of the file is another holder, even in this process.
    EXPECT_FALSE(FileLock::Acquire(path, 0ms).has_value());
    EXPECT_FALSE(FileLock::Acquire(path, 30ms).has_value());

    FileLock moved = std::move(*first);
    first.reset();  // the moved-from lock lets go of nothing
    EXPECT_FALSE(FileLock::Acquire(path, 0ms).has_value());
    { const FileLock gone = std::move(moved); }
    EXPECT_TRUE(FileLock::Acquire(path, 0ms).has_value());
    EXPECT_TRUE(std::filesystem::exists(path));  // the lock file stays for the next one
}

// A holder that dies without unwinding (SIGKILL) loses the lock to the kernel.
TEST(FileLockTest, ReleasedWhenTheHolderDies) {
    TempDir dir;
    const std::string path = dir.Path("x.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto lock = FileLock::Acquire(path, 0ms);
        const char byte = lock ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_FALSE(FileLock::Acquire(path, 0ms).has_value());
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(FileLock::Acquire(path, 0ms).has_value());
    close(ready[0]);
    close(ready[1]);
}

TEST(FileLockTest, RefusesWhatIsNotAPlainFileNamingIt) {
    TempDir dir;
    testing::WriteFile(dir.Path("target"), std::string("keep"));
    std::filesystem::create_symlink(dir.Path("target"), dir.Path("link.lock"));
    std::filesystem::create_directory(dir.Path("folder.lock"));
    ASSERT_EQ(mkfifo(dir.Path("fifo.lock").c_str(), 0600), 0);
    for (const char* name : {"link.lock", "folder.lock", "fifo.lock", "missing/x.lock"}) {
        const std::string path = dir.Path(name);
        try {
            FileLock::Acquire(path, 0ms);
            ADD_FAILURE() << name << " was taken";
        } catch (const core::EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(testing::ReadFile(dir.Path("target")), (testing::Bytes{'k', 'e', 'e', 'p'}));
}

}  // namespace
}  // namespace quenzel::platform
