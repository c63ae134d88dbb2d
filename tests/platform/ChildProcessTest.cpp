#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace quenzel::platform {
namespace {

using testing::ReadFile;
using testing::TempDir;

std::atomic<int> gPipeSignals{0};

TEST(ChildProcessTest, FeedsStandardInputAndReadsStandardOutput) {
    TempDir dir;
    const std::vector<uint8_t> input = testing::RandomBytes(1 << 20);
    EXPECT_EQ(RunWithInput({"sh", "-c", "cat > \"$0\"", dir.Path("in")}, input), 0);
    EXPECT_EQ(ReadFile(dir.Path("in")), input);

    const struct {
        std::size_t room;
        std::string kept;
        bool overflow;
    } cases[] = {{10, "12345", false}, {5, "12345", false}, {3, "123", true}, {0, "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        std::vector<uint8_t> buffer(c.room);
        const auto output = RunForOutput({"printf", "12345"}, buffer);
        EXPECT_EQ(output.exitCode, 0);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + output.size), c.kept);
        EXPECT_EQ(output.overflow, c.overflow);
    }
}

// The program's own SIGPIPE handler means "the reader of our output went away";
// a tool that ends without reading its input must not set it off.
TEST(ChildProcessTest, AToolThatStopsReadingRaisesNoSignalHereAndTellsItsExitCode) {
    struct sigaction action {
    }, before{};
    action.sa_handler = [](int) { ++gPipeSignals; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, &before);
    const std::vector<uint8_t> input(4 << 20, 'x');  // more than a pipe holds
    EXPECT_EQ(RunWithInput({"sh", "-c", "exit 3"}, input), 3);
    EXPECT_EQ(RunWithInput({"quenzel-no-such-program"}, input), -1);
    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(RunForOutput({"sh", "-c", "kill -9 $$"}, buffer).exitCode, -1);
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(gPipeSignals.load(), 0);
    EXPECT_TRUE(FoundOnPath("sh"));
    EXPECT_FALSE(FoundOnPath("quenzel-no-such-program"));
}

}  // namespace
}  // namespace quenzel::platform
