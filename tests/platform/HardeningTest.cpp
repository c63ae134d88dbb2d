#include "platform/Hardening.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"

namespace quenzel::platform {
namespace {

// A child with core files allowed (RLIMIT_CORE unlimited, in a folder of its
// own) that aborts; the exit status tells whether it was dumpable.
int CrashInFolder(const std::string& folder, bool harden) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &unlimited);
        if (chdir(folder.c_str()) != 0) {
            _exit(2);
        }
        if (harden) {
            unsetenv("QUENZEL_TRACEABLE");
            HardenProcess();
            if (prctl(PR_GET_DUMPABLE) != 0) {
                _exit(3);
            }
        }
        std::abort();
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

bool HoldsCore(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("core", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(HardeningTest, ACrashAfterStartUpLeavesNoCore) {
    testing::TempDir hardened;
    const int status = CrashInFolder(hardened.Path(), true);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_FALSE(HoldsCore(hardened.Path()));

    // The same crash unhardened dumps where the system writes cores into the
    // crashing program's folder: the check above is not empty there.
    testing::TempDir plain;
    const int plainStatus = CrashInFolder(plain.Path(), false);
    if (WCOREDUMP(plainStatus)) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(plain.Path(), error)) {
            std::filesystem::remove(entry.path(), error);
        }
    } else {
        GTEST_LOG_(INFO) << "this system writes no core files at all";
    }
}

}  // namespace
}  // namespace quenzel::platform
