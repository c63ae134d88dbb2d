/*
 * Checks that FileLock excludes other holders of a lock file, in another process or in the same
 * one, and lets go when its owner is destroyed. HoldWith builds the code that a Holder runs in a
 * second process, which keeps its lock until it is killed. Acquire returns an empty result when
 * the lock stays taken, and throws when the lock file cannot be opened properly.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "core/Errors.h"
#include "support/Holder.h"
#include "support/TempDir.h"

namespace quenzel::platform {
namespace {

using namespace std::chrono_literals;
using namespace quenzel::testing;

// On Linux, flock locks and fcntl locks on a local file do not exclude each other, so a lock that
// respects both kinds of holder has to be tested against each.
enum class HoldKind { Flock, OfdLock, FileLock };

// Another process holding the lock file the way some program might.
std::function<void()> HoldWith(const std::string& path, HoldKind kind) {
    return [path, kind] {
        // The descriptor is deliberately left open: closing it would release the flock or OFD
        // lock.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
        if (kind == HoldKind::Flock) {
            flock(fd, LOCK_EX);
        } else if (kind == HoldKind::OfdLock) {
            // The word struct is needed because a function is also named flock. Zeroed fields make
            // l_start and l_len 0, which covers the whole file, and l_pid 0, which OFD locks
            // require.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            fcntl(fd, F_OFD_SETLKW, &lock);
        } else {
            static std::optional<FileLock> held;  // until the process ends
            held = FileLock::Acquire(path, 0ms);
        }
    };
}

TEST(FileLock, WaitsForAnyHolderAndGetsTheLockOnceItIsGone) {
    TempDir dir;
    const std::string path = dir.Path("options.ini.lock");
    for (const auto kind : {HoldKind::Flock, HoldKind::OfdLock, HoldKind::FileLock}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Holder other(HoldWith(path, kind));
        EXPECT_FALSE(FileLock::Acquire(path, 0ms));
        EXPECT_FALSE(FileLock::Acquire(path, 30ms));
        other.End();  // killed: the kernel lets go
        EXPECT_TRUE(FileLock::Acquire(path, 0ms));
    }
}

// Classic fcntl locks belong to the process, so a second request from the same process would
// succeed; here it must fail.
TEST(FileLock, HeldUntilDestroyedEvenWithinOneProcess) {
    TempDir dir;
    const std::string path = dir.Path("lock");
    auto first = FileLock::Acquire(path, 0ms);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FileLock::Acquire(path, 0ms));
    FileLock moved = std::move(*first);
    first.reset();  // the moved-from object lets nothing go
    EXPECT_FALSE(FileLock::Acquire(path, 0ms));
    { const FileLock gone = std::move(moved); }
    EXPECT_TRUE(FileLock::Acquire(path, 0ms));

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileLock, ALinkOrAMissingFolderIsAnErrorNamingTheLockFile) {
    TempDir dir;
    TempDir elsewhere;
    // The link's target does not exist, so opening through the link with O_CREAT would create it
    // in the other folder; the last check rules that out.
    std::filesystem::create_symlink(elsewhere.Path("target"), dir.Path("link.lock"));
    for (const std::string& path : {dir.Path("link.lock"), dir.Path("gone/options.ini.lock")}) {
        try {
            FileLock::Acquire(path, 0ms);
            ADD_FAILURE() << "no error for " << path;
        } catch (const core::EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(elsewhere.Path("target")));
}

}  // namespace
}  // namespace quenzel::platform
