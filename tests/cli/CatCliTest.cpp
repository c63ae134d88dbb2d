#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

constexpr size_t MiB = 1048576;

// What a cat child wrote, read through a pipe as it came.
struct Streamed {
    int exitCode = -1;
    uint64_t bytes = 0;
    uLong crc = crc32(0, nullptr, 0);
    long maxResidentKiB = 0;
    std::string err;
};

class CatCliTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(dir.Path("key.txt"), std::string("s3cret")); }

    ProgramResult Cli(std::vector<std::string> args) {
        return RunProgram(QUENZEL_CLI, args, dir.Path());
    }

    // Runs quenzel-cli with args, hashing its standard output as it arrives, and
    // takes its peak resident size from the kernel's account of the child.
    Streamed StreamCli(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        EXPECT_EQ(pipe(out), 0);
        EXPECT_EQ(pipe(err), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]);
            close(err[0]);
            std::vector<std::string> words{QUENZEL_CLI};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& w : words) {
                argv.push_back(w.data());
            }
            argv.push_back(nullptr);
            if (chdir(dir.Path().c_str()) == 0) {
                execv(QUENZEL_CLI, argv.data());
            }
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        Streamed s;
        std::vector<uint8_t> buffer(MiB);
        ssize_t n;
        while ((n = read(out[0], buffer.data(), buffer.size())) > 0) {
            s.crc = crc32(s.crc, buffer.data(), static_cast<uInt>(n));
            s.bytes += static_cast<uint64_t>(n);
        }
        char text[4096];
        while ((n = read(err[0], text, sizeof text)) > 0) {
            s.err.append(text, static_cast<size_t>(n));
        }
        close(out[0]);
        close(err[0]);
        int status = 0;
        rusage usage{};
        EXPECT_EQ(wait4(child, &status, 0, &usage), child);
        s.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        s.maxResidentKiB = usage.ru_maxrss;
        return s;
    }

    TempDir dir;
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
};

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Files of one chunk and of several (deciphered twice: checked, then written),
// in the order given and as often as given; the files stay as they were.
TEST_F(CatCliTest, WritesEachFileInOrderAndChangesNothing) {
    const Bytes small = RandomBytes(100, 1);
    const Bytes large = RandomBytes(3 * MiB + 7, 2);
    WriteFile(dir.Path("small"), small);
    WriteFile(dir.Path("large"), large);
    WriteFile(dir.Path("empty"), std::string());
    ASSERT_EQ(Cli({"encipher", "--key-file", "key.txt", "small", "large", "empty"}).exitCode, 0);
    const Bytes smallEnciphered = ReadFile(dir.Path("small"));
    const Bytes largeEnciphered = ReadFile(dir.Path("large"));
    const auto modified = std::filesystem::last_write_time(dir.Path("large"));
    // The journals the enciphering left (emptied, not removed), to see that cat adds none.
    auto journals = [&] {
        std::vector<std::pair<std::string, Bytes>> all;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path("home/journal"))) {
            all.emplace_back(entry.path().string(), ReadFile(entry.path().string()));
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto journalsBefore = journals();

    auto r = Cli({"cat", "--key-file", "key.txt", "small", "large", "empty", "small"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == Text(small) + Text(large) + Text(small));

    EXPECT_TRUE(ReadFile(dir.Path("small")) == smallEnciphered);
    EXPECT_TRUE(ReadFile(dir.Path("large")) == largeEnciphered);
    EXPECT_EQ(std::filesystem::last_write_time(dir.Path("large")), modified);
    EXPECT_TRUE(journals() == journalsBefore);
}

// Nothing of a file that does not decipher here reaches standard output: not
// enciphered (or under another password) is exit 3, a renamed file (its name is
// part of its key, so its CRC fails: found only at its end) is exit 4; the other
// files are still written.
TEST_F(CatCliTest, RefusedFilesWriteNothing) {
    const Bytes good = RandomBytes(50, 3);
    WriteFile(dir.Path("good"), good);
    WriteFile(dir.Path("moved"), RandomBytes(2 * MiB + 1, 4));
    ASSERT_EQ(Cli({"encipher", "--key-file", "key.txt", "good", "moved"}).exitCode, 0);
    std::filesystem::rename(dir.Path("moved"), dir.Path("renamed"));
    WriteFile(dir.Path("plain"), std::string("plain text"));
    WriteFile(dir.Path("short"), std::string("tiny"));

    struct Case {
        std::vector<std::string> files;
        int exitCode;
        std::string out;
        std::string errPart;
    };
    const std::vector<Case> cases = {
        {{"plain"}, 3, "", "plain is not encrypted or password incorrect."},
        {{"short"}, 3, "", "short is not encrypted or password incorrect."},
        {{"renamed"}, 4, "", "renamed does not decipher to its original bytes"},
        {{"plain", "good"}, 3, Text(good), "plain is not encrypted"},
        {{"renamed", "good"}, 4, Text(good), "nothing of it was written"},
        {{"missing", "good"}, 4, Text(good), "missing"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"cat", "--key-file", "key.txt"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const auto r = Cli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.files[0] << ": " << r.err;
        EXPECT_TRUE(r.out == c.out) << c.files[0] << ": " << r.out.size() << " bytes written";
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    }
    WriteFile(dir.Path("other.key"), std::string("other"));
    const auto r = Cli({"cat", "--key-file", "other.key", "good"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
}

// A reader that goes away ends cat quietly, as it would end a filter killed by
// SIGPIPE.
TEST_F(CatCliTest, AReaderThatGoesAwayEndsItQuietly) {
    WriteFile(dir.Path("f"), RandomBytes(3 * MiB, 5));
    ASSERT_EQ(Cli({"encipher", "--key-file", "key.txt", "f"}).exitCode, 0);
    int out[2];
    int err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    close(out[0]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (chdir(dir.Path().c_str()) == 0) {
            execl(QUENZEL_CLI, QUENZEL_CLI, "cat", "--key-file", "key.txt", "f", "f", nullptr);
        }
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    std::string stderrText;
    char text[4096];
    ssize_t n;
    while ((n = read(err[0], text, sizeof text)) > 0) {
        stderrText.append(text, static_cast<size_t>(n));
    }
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 141);
    EXPECT_EQ(stderrText, "");
}

// 2 GiB, mostly a hole, with marks at both ends and across a chunk boundary:
// every byte comes out (compared by CRC), and the process stays small.
TEST_F(CatCliTest, ALargeFileStreamsInBoundedMemory) {
#ifdef QUENZEL_SANITIZED_BUILD
    GTEST_SKIP() << "sanitizers' shadow memory grows with the bytes streamed";
#endif
    constexpr int64_t kSize = 2048 * static_cast<int64_t>(MiB);
    const std::string path = dir.Path("big");
    const std::vector<std::pair<int64_t, std::string>> marks = {
        {0, "start"}, {static_cast<int64_t>(MiB) - 2, "across"}, {kSize - 3, "end"}};
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, kSize), 0);
        for (const auto& [offset, text] : marks) {
            ASSERT_EQ(pwrite(fd, text.data(), text.size(), offset),
                      static_cast<ssize_t>(text.size()));
        }
        close(fd);
    }
    // The expected stream's CRC, from the same pieces.
    uLong expected = crc32(0, nullptr, 0);
    {
        const std::vector<uint8_t> zeros(MiB, 0);
        int64_t at = 0;
        auto zerosTo = [&](int64_t end) {
            while (at < end) {
                const auto n = static_cast<uInt>(std::min<int64_t>(MiB, end - at));
                expected = crc32(expected, zeros.data(), n);
                at += n;
            }
        };
        for (const auto& [offset, text] : marks) {
            zerosTo(offset);
            expected = crc32(expected, reinterpret_cast<const Bytef*>(text.data()),
                             static_cast<uInt>(text.size()));
            at += static_cast<int64_t>(text.size());
        }
        zerosTo(kSize);
    }
    const auto enciphered = Cli({"encipher", "--key-file", "key.txt", "big"});
    ASSERT_EQ(enciphered.exitCode, 0) << enciphered.err;

    const Streamed s = StreamCli({"cat", "--key-file", "key.txt", "big"});
    EXPECT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(s.bytes, static_cast<uint64_t>(kSize));
    EXPECT_EQ(s.crc, expected);
    // A few chunks of buffers and the program itself; nothing that grows with the file.
    EXPECT_LT(s.maxResidentKiB, 40 * 1024);
}

}  // namespace
}  // namespace quenzel::testing
