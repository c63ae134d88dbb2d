#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/StandardStreams.h"

namespace quenzel::platform {
namespace {

// In a child with the given descriptors closed: after the call each of 0, 1 and
// 2 is /dev/null, and the next file opened gets a number above them.
int ChildWithClosed(std::initializer_list<int> closed) {
    const pid_t child = fork();
    if (child == 0) {
        for (int fd : closed) {
            close(fd);
        }
        OpenMissingStandardStreams();
        struct stat null {
        }, st{};
        stat("/dev/null", &null);
        for (int fd : closed) {
            if (fstat(fd, &st) != 0 || st.st_rdev != null.st_rdev) {
                _exit(1);
            }
        }
        const int next = open("/proc/self/exe", O_RDONLY);
        _exit(next > 2 ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreamsTest, ClosedOnesBecomeDevNull) {
    for (auto closed : {std::initializer_list<int>{0}, {1}, {2}, {1, 2}, {0, 1, 2}}) {
        EXPECT_EQ(ChildWithClosed(closed), 0) << "first closed: " << *closed.begin();
    }
}

}  // namespace
}  // namespace quenzel::platform
