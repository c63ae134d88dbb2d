#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "encipher/Recovery.h"
#include "encipher/Transform.h"
#include "key/Key.h"
#include "support/CrashingChild.h"
#include "support/RecordingFeedback.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<key::Key> heldKey;

constexpr int64_t MiB = 1048576;

// A file of pseudo-random bytes that are made again to compare, so that no
// copy of a large file is kept.
class PatternFile {
  public:
    PatternFile(std::string path, int64_t size, uint64_t seed)
        : path_(std::move(path)), size_(size), seed_(seed) {
        const int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        Bytes chunk(kChunk);
        for (int64_t offset = 0; offset < size_; offset += kChunk) {
            const size_t n = Fill(chunk, offset);
            EXPECT_EQ(pwrite(fd, chunk.data(), n, offset), static_cast<ssize_t>(n));
        }
        close(fd);
    }

    // "" when the file holds its bytes, else where it first does not.
    std::string Difference() const {
        if (std::filesystem::file_size(path_) != static_cast<uintmax_t>(size_)) {
            return "size " + std::to_string(std::filesystem::file_size(path_));
        }
        const int fd = open(path_.c_str(), O_RDONLY);
        Bytes expected(kChunk);
        Bytes actual(kChunk);
        std::string difference;
        for (int64_t offset = 0; difference.empty() && offset < size_; offset += kChunk) {
            const size_t n = Fill(expected, offset);
            if (pread(fd, actual.data(), n, offset) != static_cast<ssize_t>(n) ||
                std::memcmp(actual.data(), expected.data(), n) != 0) {
                difference = "differs in the 4 MiB at " + std::to_string(offset);
            }
        }
        close(fd);
        return difference;
    }

  private:
    static constexpr int64_t kChunk = 4 * MiB;

    // splitmix64 keyed by position: any chunk is made on its own.
    size_t Fill(Bytes& chunk, int64_t offset) const {
        const auto n = static_cast<size_t>(std::min<int64_t>(kChunk, size_ - offset));
        for (size_t i = 0; i < n; i += 8) {
            uint64_t z = seed_ + static_cast<uint64_t>(offset + static_cast<int64_t>(i)) *
                                     0x9E3779B97F4A7C15ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            std::memcpy(chunk.data() + i, &z, std::min<size_t>(8, n - i));
        }
        return n;
    }

    std::string path_;
    int64_t size_;
    uint64_t seed_;
};

class RecoverCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dir.Path("key.txt"), std::string("s3cret"));
        WriteFile(dir.Path("other.key"), std::string("other"));
    }
    void TearDown() override { heldKey.reset(); }

    ProgramResult Cli(std::vector<std::string> args) {
        return RunProgram(QUENZEL_CLI, args, dir.Path());
    }

    // Writes original at path and crashes its enciphering under password at the
    // 7th write or flush: among the data's first writes, past the journal's first
    // flush.
    void CrashEnciphering(const std::string& path, const std::string& password,
                          const Bytes& original) {
        WriteFile(path, original);
        key::SetKeyFrom(heldKey, password);
        const int exit = RunCrashingAt(7, [&] {
            RecordingFeedback feedback;
            encipher::TransformFileDetailed(*heldKey, path, encipher::kEncipher, feedback);
        });
        heldKey.reset();
        ASSERT_EQ(exit, kCrashExitCode);
        ASSERT_TRUE(ReadFile(path) != original);
    }

    TempDir dir;
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
};

// SIGKILL before the first write and after 1, 32, 128 and 200 MiB of a 256 MiB
// enciphering: `recover` gives back the original, byte for byte. A program that
// finished before the kill reached it leaves a file that deciphers.
TEST_F(RecoverCliTest, RecoverUndoesAnEncipheringKilledAtAnyMoment) {
    // The program's writes are followed in /proc/PID/io, which only a dumpable process shows.
    const ScopedEnv traceable("QUENZEL_TRACEABLE", "1");
    const PatternFile file(dir.Path("large.img"), 256 * MiB, 42);
    int killed = 0;
#ifdef QUENZEL_SANITIZED_BUILD
    // Instrumented builds are slow: fewer moments.
    const int64_t moments[] = {0, 1 * MiB, 128 * MiB};
#else
    const int64_t moments[] = {0, 1 * MiB, 32 * MiB, 128 * MiB, 200 * MiB};
#endif
    for (const int64_t killAfter : moments) {
        SCOPED_TRACE("kill after " + std::to_string(killAfter / MiB) + " MiB");
        BackgroundProgram cli(QUENZEL_CLI, {"encipher", "--key-file", "key.txt", "large.img"},
                              dir.Path());
        ASSERT_TRUE(cli.Started());
        while (killAfter > 0 && cli.Running() && cli.BytesWritten() < killAfter) {
            if (cli.BytesWritten() < 0) {
                FAIL() << "cannot follow the program's writes in /proc/PID/io";
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const bool running = cli.Running();
        if (running) {
            kill(cli.Pid(), SIGKILL);
        }
        const ProgramResult run = cli.Wait();
        if (!running && run.exitCode == 0) {
            const auto r = Cli({"decipher", "--key-file", "key.txt", "large.img"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
        } else {
            ++killed;
            const auto r = Cli({"recover", "--key-file", "key.txt"});
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(r.out == "Nothing to recover.\n" ||
                        r.out.starts_with("Restored " + dir.Path("large.img") + " as it was") ||
                        r.out == "Nothing to restore in " + dir.Path("large.img") +
                                     ": the interrupted enciphering had not changed it\n")
                << r.out;
        }
        ASSERT_EQ(file.Difference(), "");
    }
    EXPECT_GE(killed, 2);
    const auto again = Cli({"recover", "--key-file", "key.txt"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "Nothing to recover.\n");
}

// Two files cut short by a crash: one enciphered under another password, one
// under this one but replaced afterwards by a new file at its path. Recovery
// with this password applies neither and says why, exiting 4, and keeps both
// records: the replaced file's cannot be placed, and is dropped only with
// `--forget`. With the other password the first comes back.
TEST_F(RecoverCliTest, AnotherPasswordsRecordAndAReplacedFileAreLeftAlone) {
    const std::string foreign = dir.Path("foreign.bin");
    const std::string replaced = dir.Path("replaced.bin");
    const Bytes original = RandomBytes(5 * MiB + 100, 3);
    CrashEnciphering(foreign, "other", original);
    CrashEnciphering(replaced, "s3cret", original);
    const Bytes foreignCrashed = ReadFile(foreign);

    // Written anew while the old file is still open, so it cannot get its inode.
    struct stat old {};
    ASSERT_EQ(stat(replaced.c_str(), &old), 0);
    const int holdOld = open(replaced.c_str(), O_RDONLY);
    std::filesystem::remove(replaced);
    const Bytes replacement = RandomBytes(5 * MiB + 100, 4);
    WriteFile(replaced, replacement);
    close(holdOld);
    struct stat now {};
    ASSERT_EQ(stat(replaced.c_str(), &now), 0);
    ASSERT_NE(now.st_ino, old.st_ino);

    const std::string kept = "Cannot restore " + replaced +
                             ": it is not at that path, and no file below " + dir.Path() +
                             " is the one that was being changed; its record is kept. Put the "
                             "file back and recover again, or drop the record with: quenzel-cli "
                             "recover --forget " +
                             replaced + "\n";
    auto r = Cli({"recover", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(kept), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Not restored: the enciphering of " + foreign +
                         " was interrupted under another password\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(ReadFile(replaced) == replacement);
    EXPECT_TRUE(ReadFile(foreign) == foreignCrashed);
    EXPECT_EQ(encipher::FindInterrupted().size(), 2u);

    // Dropped on purpose, by the path as given (made absolute), with no password
    // asked; a path no record names is an error.
    r = Cli({"recover", "--forget", "replaced.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Forgot the record of the interrupted enciphering of " + replaced +
                         "; the file is left as it is\n");
    r = Cli({"recover", "--forget", "replaced.bin"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quenzel-cli: no interrupted enciphering or deciphering is recorded for " +
                         replaced + "\n");
    EXPECT_TRUE(ReadFile(replaced) == replacement);
    const auto left = encipher::FindInterrupted();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, foreign);

    r = Cli({"recover", "--key-file", "other.key"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Restored " + foreign + " as it was before the interrupted enciphering\n");
    EXPECT_TRUE(ReadFile(foreign) == original);
    EXPECT_TRUE(ReadFile(replaced) == replacement);
    EXPECT_TRUE(encipher::FindInterrupted().empty());

    // Run again, a command restores its password's files before it starts.
    const std::string again = dir.Path("again.bin");
    CrashEnciphering(again, "s3cret", original);
    r = Cli({"encipher", "--key-file", "key.txt", "again.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out.rfind("Restored " + again + " as it was before the interrupted enciphering\n", 0), 0u)
        << r.out;
    EXPECT_EQ(r.err.find("Cannot restore " + replaced), std::string::npos) << r.err;
    r = Cli({"decipher", "--key-file", "key.txt", "again.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFile(again) == original);
    EXPECT_TRUE(encipher::FindInterrupted().empty());
}

// A dry run judges as recovery does and lists the outcome, writing nothing: the
// journals and the files stay byte for byte as they were, and a real run
// afterwards still finds everything to do.
TEST_F(RecoverCliTest, ADryRunListsAndChangesNothing) {
    const Bytes original = RandomBytes(3 * MiB + 5, 6);
    const std::string mine = dir.Path("mine.bin");
    const std::string foreign = dir.Path("foreign.bin");
    CrashEnciphering(mine, "s3cret", original);
    CrashEnciphering(foreign, "other", original);
    // Every byte of the app folder and of the files, with their times.
    auto snapshot = [&] {
        std::vector<std::pair<std::string, Bytes>> all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
            if (entry.is_regular_file()) {
                struct stat st {};
                stat(entry.path().c_str(), &st);
                all.emplace_back(entry.path().string() + " " + std::to_string(st.st_mtim.tv_sec) +
                                     "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                                     std::to_string(st.st_mode),
                                 ReadFile(entry.path().string()));
            }
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto before = snapshot();

    auto r = Cli({"recover", "--dry-run", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(r.out, "Would restore " + mine +
                         " as it was before the interrupted enciphering\n"
                         "Would leave: the enciphering of " +
                         foreign +
                         " was interrupted under another password\n"
                         "Dry run: no file and no journal was changed.\n");
    EXPECT_TRUE(snapshot() == before) << "the dry run changed something";

    r = Cli({"recover", "--key-file", "key.txt"});
    EXPECT_EQ(r.out, "Restored " + mine + " as it was before the interrupted enciphering\n");
    EXPECT_TRUE(ReadFile(mine) == original);
    r = Cli({"recover", "--dry-run", "--key-file", "other.key"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Would restore " + foreign, 0), 0u) << r.out;
    EXPECT_FALSE(ReadFile(foreign) == original);
}

}  // namespace
}  // namespace quenzel::testing
