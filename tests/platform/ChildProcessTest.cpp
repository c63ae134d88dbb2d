#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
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
    EXPECT_EQ(RunWithInput({"sh", "-c", "cat > \"$0\"", dir.Path("in")}, input).exitCode, 0);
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
    EXPECT_EQ(RunWithInput({"sh", "-c", "exit 3"}, input).exitCode, 3);
    EXPECT_EQ(RunWithInput({"quenzel-no-such-program"}, input).exitCode, -1);
    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(RunForOutput({"sh", "-c", "kill -9 $$"}, buffer).exitCode, -1);
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(gPipeSignals.load(), 0);
    EXPECT_TRUE(FoundOnPath("sh"));
    EXPECT_FALSE(FoundOnPath("quenzel-no-such-program"));
}

// A tool that hangs (never reads, never writes, never ends) is killed when its
// time is up or when it is told to stop, whatever it hangs in; so is a child it
// started in its process group.
TEST(ChildProcessTest, AToolThatHangsIsKilledWhenItsTimeIsUpOrWhenStopped) {
    using namespace std::chrono_literals;
    TempDir dir;
    const std::vector<uint8_t> input(4 << 20, 'x');  // more than a pipe holds
    std::vector<uint8_t> buffer(8);
    const std::string forked = "sleep 600 & echo $! > \"$0\"; wait";
    std::atomic<bool> stop{false};
    const ProgramLimits shortTime{200ms, {}};
    const ProgramLimits stopped{600s, [&stop] { return stop.load(); }, 100ms};
    stop = true;
    const struct {
        const char* name;
        std::function<ProgramEnd()> run;
        bool timedOut;
    } cases[] = {
        {"feeding",
         [&] {
             return RunWithInput({"sleep", "600"}, input, shortTime);
         },
         true},
        {"reading",
         [&] {
             return RunForOutput({"sleep", "600"}, buffer, shortTime);
         },
         true},
        {"ending",
         [&] {
             return RunWithInput({"sh", "-c", forked, dir.Path("pid")}, {}, shortTime);
         },
         true},
        {"stopped",
         [&] {
             return RunWithInput({"sleep", "600"}, input, stopped);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const ProgramEnd end = c.run();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
        EXPECT_EQ(end.exitCode, -1);
        EXPECT_EQ(end.timedOut, c.timedOut);
        EXPECT_EQ(end.stopped, !c.timedOut);
    }
    // The sleep the shell started went with it (gone, or a zombie left to init).
    const auto text = ReadFile(dir.Path("pid"));
    const std::string pid(text.begin(), text.end() - 1);
    auto alive = [&pid] {
        const auto stat = ReadFile("/proc/" + pid + "/stat");
        const std::string line(stat.begin(), stat.end());
        return !line.empty() && line.find(") Z ") == std::string::npos;
    };
    for (int i = 0; i < 200 && alive(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(alive());
}

}  // namespace
}  // namespace quenzel::platform
