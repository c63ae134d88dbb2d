#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/RunProgram.h"
#include "support/SavedSafe.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using safe::SafeField;

constexpr const char* kPassword = "Vq7#rT2m!Lx9$Wp4&Zk";
constexpr const char* kLogin = "я@почта.рф";

// Stands in for wl-copy, wl-paste, xclip and xsel: each call N writes its name
// and arguments to N.args and its time in nanoseconds to N.time; a copy writes
// its standard input to N.in and makes it the clipboard; a paste prints the
// clipboard once the file "go" exists. While the file "hang" exists, a call hangs.
constexpr const char* kFakeTool = R"(#!/bin/sh
clip="${0%/*}/../clip"
n=$(( $(/bin/cat "$clip/calls" 2>/dev/null || echo 0) + 1 ))
echo $n > "$clip/calls"
/bin/date +%s%N > "$clip/$n.time"
printf '%s\n' "${0##*/}" "$@" > "$clip/$n.args"
[ -e "$clip/hang" ] && exec /bin/sleep 600
case "${0##*/} $*" in
  wl-paste*|*-out*|*--output*)
    while [ ! -e "$clip/go" ]; do /bin/sleep 0.05; done
    /bin/cat "$clip/clipboard" ;;
  *) /bin/cat > "$clip/$n.in"; /bin/cp "$clip/$n.in" "$clip/clipboard" ;;
esac
)";

// The folder of a program on the test's own PATH.
std::string Which(const std::string& name) {
    std::string path = std::getenv("PATH");
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(':', start);
        const std::string candidate = path.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            return name;
        }
        start = end + 1;
    }
}

std::string Text(const std::string& path) {
    const auto bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// A desktop's clipboard tools, faked: PATH holds only the tools named (and what
// the test's own runner needs), WAYLAND_DISPLAY and DISPLAY are as given ("" is unset).
class FakeDesktop {
  public:
    FakeDesktop(const std::vector<std::string>& tools, const std::string& wayland,
                const std::string& x11) {
        std::filesystem::create_directory(folder_.Path("bin"));
        std::filesystem::create_directory(folder_.Path("clip"));
        WriteFile(folder_.Path("bin/fake"), std::string(kFakeTool));
        std::filesystem::permissions(folder_.Path("bin/fake"), std::filesystem::perms::owner_all);
        for (const char* tool : {"setsid", "sh"}) {
            std::filesystem::create_symlink(Which(tool), folder_.Path("bin/") + tool);
        }
        for (const auto& tool : tools) {
            std::filesystem::create_symlink("fake", folder_.Path("bin/") + tool);
        }
        path_.emplace("PATH", folder_.Path("bin"));
        wayland_.emplace("WAYLAND_DISPLAY", wayland);
        display_.emplace("DISPLAY", x11);
    }

    bool Has(const std::string& name) const {
        return std::filesystem::exists(folder_.Path("clip/" + name));
    }
    std::string Read(const std::string& name) const { return Text(folder_.Path("clip/" + name)); }
    void Write(const std::string& name, const std::string& text) const {
        WriteFile(folder_.Path("clip/" + name), text);
    }
    // Lets a paste go on.
    void Go() const { Write("go", ""); }
    // Until the file is there (a call has been made), for at most 10 s.
    bool Await(const std::string& name) const {
        for (int i = 0; i < 1000 && !Has(name); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Has(name);
    }

  private:
    TempDir folder_;
    std::optional<ScopedEnv> path_, wayland_, display_;
};

// A safe of one record, "Mail", read by the real quenzel-cli.
class SafeClipCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        WriteFile(dir.Path("key.txt"), std::string("s3cret"));
        SaveSafe(home.Path("safe.pak"), "s3cret",
                 {{{{SafeField::Title, "Mail"},
                    {SafeField::Login, kLogin},
                    {SafeField::Password, kPassword},
                    {SafeField::OtherInfo, "PIN 1234\r\nPUK 5678"}},
                   46000}});
    }

    static std::vector<std::string> Clip(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"safe", "clip", "--key-file", "key.txt", "Mail"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    std::optional<ScopedEnv> homeEnv;
    TempDir home;
    TempDir dir;
};

TEST_F(SafeClipCliTest, CopiesOnStandardInputThenClearsWhatItCopied) {
    const struct {
        const char* desktop;
        std::vector<std::string> tools;
        std::string wayland, x11;
        std::vector<std::string> more;
        std::string copied, copyArgs, pasteArgs;
    } cases[] = {
        {"Wayland",
         {"wl-copy", "wl-paste", "xclip"},
         "wayland-0",
         ":0",
         {},
         kPassword,
         "wl-copy\n--type\ntext/plain;charset=utf-8\n",
         "wl-paste\n--no-newline\n--type\ntext/plain;charset=utf-8\n"},
        {"X11 with xclip",
         {"wl-copy", "wl-paste", "xclip", "xsel"},
         "",
         ":0",
         {"--field", "login"},
         kLogin,
         "xclip\n-selection\nclipboard\n-in\n",
         "xclip\n-selection\nclipboard\n-out\n"},
        {"X11 with xclip, a note",
         {"xclip"},
         "",
         ":0",
         {"--field", "OtherInfo"},
         "PIN 1234\nPUK 5678",  // plain line breaks, as the export writes them
         "xclip\n-selection\nclipboard\n-in\n",
         "xclip\n-selection\nclipboard\n-out\n"},
        {"Wayland without wl-clipboard, X11 with xsel",
         {"xsel"},
         "wayland-0",
         ":0",
         {},
         kPassword,
         "xsel\n--clipboard\n--input\n",
         "xsel\n--clipboard\n--output\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const FakeDesktop desktop(c.tools, c.wayland, c.x11);
        desktop.Go();
        auto more = c.more;
        more.insert(more.end(), {"--clear-after", "1"});
        const auto r = RunProgram(QUENZEL_CLI, Clip(more), dir.Path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Copied, read back after the wait, then replaced by empty text.
        EXPECT_EQ(desktop.Read("calls"), "3\n");
        EXPECT_EQ(desktop.Read("1.in"), c.copied);
        EXPECT_EQ(desktop.Read("1.args"), c.copyArgs);
        EXPECT_EQ(desktop.Read("2.args"), c.pasteArgs);
        EXPECT_EQ(desktop.Read("3.args"), c.copyArgs);
        EXPECT_EQ(desktop.Read("3.in"), "");
        // Not cleared before the second asked for has passed.
        EXPECT_GE(std::stoll(desktop.Read("2.time")) - std::stoll(desktop.Read("1.time")),
                  1'000'000'000LL);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("clearing it in 1 s"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("cleared the clipboard"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(c.copied), std::string::npos) << r.err;
    }
}

TEST_F(SafeClipCliTest, LeavesAClipboardThatChangedMeanwhile) {
    const FakeDesktop desktop({"wl-copy", "wl-paste"}, "wayland-0", "");
    BackgroundProgram clip(QUENZEL_CLI, Clip({"--clear-after", "1"}), dir.Path());
    ASSERT_TRUE(desktop.Await("2.args"));  // the wait is over and the paste waits for "go"
    desktop.Write("clipboard", "copied by the user");
    desktop.Go();
    const auto r = clip.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(desktop.Read("calls"), "2\n");
    EXPECT_EQ(desktop.Read("clipboard"), "copied by the user");
    EXPECT_NE(r.err.find("holds something else now; left it as it is"), std::string::npos) << r.err;
}

// Ctrl-C, SIGTERM or a terminal that goes away (SIGHUP) during the wait: the
// clipboard is cleared at once.
TEST_F(SafeClipCliTest, ASignalDuringTheWaitClearsAtOnce) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const FakeDesktop desktop({"xclip"}, "", ":0");
        desktop.Go();
        BackgroundProgram clip(QUENZEL_CLI, Clip(), dir.Path());
        ASSERT_TRUE(desktop.Await("1.args"));
        // The copy is done once the clipboard holds all of it.
        for (int i = 0; i < 1000 && desktop.Read("clipboard") != kPassword; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(clip.Pid(), signal);
        const auto r = clip.Wait();
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_EQ(desktop.Read("calls"), "3\n");
        EXPECT_EQ(desktop.Read("3.in"), "");
        EXPECT_NE(r.err.find("cleared the clipboard"), std::string::npos) << r.err;
    }
}

// A tool that hangs holds up no other command (the safe's lock is let go
// before it runs), and Ctrl-C or SIGTERM ends it: nothing was copied.
TEST_F(SafeClipCliTest, AToolThatHangsHoldsNothingUpAndIsStopped) {
    const FakeDesktop desktop({"xclip"}, "", ":0");
    desktop.Write("hang", "");
    BackgroundProgram clip(QUENZEL_CLI, Clip(), dir.Path());
    ASSERT_TRUE(desktop.Await("1.args"));
    const auto list = RunProgram(
        QUENZEL_CLI, {"safe", "list", "--wait", "0", "--key-file", "key.txt"}, dir.Path());
    EXPECT_EQ(list.exitCode, 0) << list.err;
    kill(clip.Pid(), SIGTERM);
    const auto r = clip.Wait();
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_EQ(r.err, "quenzel-cli: nothing was copied\nquenzel-cli: interrupted\n");
    EXPECT_EQ(desktop.Read("calls"), "1\n");
}

TEST_F(SafeClipCliTest, RefusesWithoutADisplayOrATool) {
    const struct {
        const char* desktop;
        std::vector<std::string> tools;
        std::string wayland, x11;
        std::string refusal;
    } cases[] = {
        {"no display",
         {"wl-copy", "wl-paste", "xclip", "xsel"},
         "",
         "",
         "quenzel-cli: no display to reach a clipboard on: neither WAYLAND_DISPLAY nor DISPLAY "
         "is set\n"},
        {"Wayland, X11 tools only",
         {"xclip", "xsel"},
         "wayland-0",
         "",
         "quenzel-cli: no clipboard tool: install wl-clipboard (Wayland) or xclip or xsel (X11)\n"},
        {"X11, no tool",
         {},
         "",
         ":0",
         "quenzel-cli: no clipboard tool: install wl-clipboard (Wayland) or xclip or xsel (X11)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const FakeDesktop desktop(c.tools, c.wayland, c.x11);
        // No password is asked: standard input holds none.
        const auto r =
            RunProgram(QUENZEL_CLI, {"safe", "clip", "--password-stdin", "Mail"}, dir.Path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.refusal);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(desktop.Has("calls"));
    }
}

}  // namespace
}  // namespace quenzel::testing
