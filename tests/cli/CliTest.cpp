/*
 * Drives the command-line program from outside: the fixture starts it as a child process in a
 * temporary folder, and a test judges the run by its exit code, its two output streams and the
 * bytes left on disk. Plain content comes from a seed, so it can be made again for comparison
 * rather than kept. Several tests run commands in sequence on the same files, and there the order
 * matters, since a later step relies on the state the earlier one left. Two tests handle the child
 * process more directly, to interrupt it in the middle of a file and to take away the reader of
 * its output.
 */
#include <gtest/gtest.h>
#include "support/ScopedEnv.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "support/Holder.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

constexpr size_t MiB = 1048576;

// GoogleTest builds a new fixture for each test, so no test sees another's files. The password in
// key.txt has no line break at its end, which the tests of password sources depend on.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(dir.Path("key.txt"), std::string("s3cret")); }

    // The test folder is the child's working directory, so arguments and expected messages can use
    // bare names such as small.txt.
    ProgramResult Cli(std::vector<std::string> args, const std::string* input = nullptr) {
        return RunProgram(QUENZEL_CLI, args, dir.Path(), input);
    }

    TempDir dir;
};

TEST_F(CliTest, EncipherCheckDecipherRoundTrip) {
    // The sizes sit on the edges: no bytes, exactly 1 MiB, one byte more, and a small file. A size
    // also serves as the seed, which lets the last loop rebuild the plain bytes.
    const std::vector<std::pair<std::string, size_t>> files = {
        {"empty", 0}, {"one-mib", MiB}, {"one-mib-and-one", MiB + 1}, {"small.txt", 100}};
    std::vector<std::string> names;
    for (const auto& [name, size] : files) {
        WriteFile(dir.Path(name), RandomBytes(size, static_cast<uint32_t>(size)));
        names.push_back(name);
    }
    // Takes head by value and appends the four names, so one list serves the commands below.
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), names.begin(), names.end());
        return head;
    };

    auto r = Cli(with({"encipher", "--key-file", "key.txt"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The two lines are searched as one string, so nothing may be printed between the start and
    // the end of a file.
    EXPECT_NE(r.out.find("File empty enciphering started\nFile empty enciphering completed\n"),
              std::string::npos)
        << r.out;
    for (const auto& [name, size] : files) {
        // Enciphering adds 12 bytes whatever the size: the empty file becomes 12 bytes long and
        // small.txt 112.
        EXPECT_EQ(std::filesystem::file_size(dir.Path(name)), size + 12) << name;
    }

    r = Cli(with({"check", "--decipher", "--key-file", "key.txt"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("one-mib can be deciphered with current password."), std::string::npos);
    // Without --decipher, check asks whether the files could be enciphered. They already are, so
    // the same files that gave 0 above now give 3.
    r = Cli(with({"check", "--key-file", "key.txt"}));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("small.txt is already enciphered with current password."),
              std::string::npos);

    // Twice: already done, so skipped and partly done.
    r = Cli({"encipher", "--key-file", "key.txt", "small.txt"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "Skipping small.txt because it is already encrypted with same password\n");

    // The line break ends the password on standard input and is not part of it: the files were
    // enciphered with the six bytes of key.txt, and this input must open them.
    const std::string password = "s3cret\n";
    r = Cli(with({"decipher", "--password-stdin"}), &password);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A CRC register preset to all ones still holds 0xFFFFFFFF when no byte has gone through it,
    // so the empty file is the one expected to print this line.
    EXPECT_NE(r.out.find("File CRC is 0xFFFFFFFF"), std::string::npos);
    for (const auto& [name, size] : files) {
        EXPECT_EQ(ReadFile(dir.Path(name)), RandomBytes(size, static_cast<uint32_t>(size)));
    }
}

TEST_F(CliTest, WrongPasswordAndRenamedFile) {
    WriteFile(dir.Path("a.txt"), std::string("alpha"));
    ASSERT_EQ(Cli({"encipher", "--key-file", "key.txt", "a.txt"}).exitCode, 0);

    const std::string wrong = "nope";
    auto r = Cli({"decipher", "--password-stdin", "a.txt"}, &wrong);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "Skipping a.txt because it is not encrypted or wrong password\n");

    // The two failures differ in when they show. A wrong password is refused at the start with 3,
    // while the renamed file is accepted with the right password and fails by the CRC of its
    // result, with 4.
    std::filesystem::rename(dir.Path("a.txt"), dir.Path("b.txt"));
    r = Cli({"decipher", "--key-file", "key.txt", "b.txt"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.out.find("File was deciphered incorrectly, need CRC 0x"), std::string::npos)
        << r.out;
}

TEST_F(CliTest, UsageErrorsAndFailures) {
    auto r = Cli({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Usage"), std::string::npos);
    r = Cli({"encipher", "--key-file", "key.txt"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("paths is required"), std::string::npos);
    // Two password sources exclude each other. The file x does not exist, which alone would give
    // 1, so the 2 also shows that the arguments are judged before any file is opened.
    r = Cli({"encipher", "--key-file", "key.txt", "--password-stdin", "x"});
    EXPECT_EQ(r.exitCode, 2);
    r = Cli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("encipher"), std::string::npos);
    // The manual page is made from this: every sub-command with its options.
    r = Cli({"--help-all"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* part : {"\nencipher:\n", "\ndecipher:\n", "\ncheck:\n", "\nwipe:\n",
                             "--password-stdin", "--decipher", "--yes"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    r = Cli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind with position 0 can match at the very start only, so this reads as "begins with". The
    // same form is used for the first line of output in other tests.
    EXPECT_EQ(r.out.rfind("quenzel-cli ", 0), 0u);

    // A missing file is an error naming it.
    r = Cli({"encipher", "--key-file", "key.txt", "missing.bin"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.bin"), std::string::npos) << r.err;
    // No terminal and no password source: a clear refusal, never a hang.
    WriteFile(dir.Path("f"), std::string("x"));
    r = Cli({"encipher", "f"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--key-file"), std::string::npos) << r.err;
    // An empty key file gives no password.
    WriteFile(dir.Path("empty.key"), std::string());
    r = Cli({"encipher", "--key-file", "empty.key", "f"});
    EXPECT_EQ(r.exitCode, 1);
    // The file still holds its one byte; had it been enciphered with an empty password it would be
    // 13 bytes long.
    EXPECT_EQ(ReadFile(dir.Path("f")), Bytes{'x'});
}

// A key file's bytes are the password as they stand, line break included.
TEST_F(CliTest, KeyFileIsTakenByteForByte) {
    WriteFile(dir.Path("nl.key"), std::string("s3cret\n"));
    WriteFile(dir.Path("f"), std::string("data"));
    ASSERT_EQ(Cli({"encipher", "--key-file", "nl.key", "f"}).exitCode, 0);
    // key.txt lacks the seventh byte, the line break, so it counts as a wrong password. The
    // refusal must leave the file enciphered, or the next call could not succeed.
    EXPECT_EQ(Cli({"decipher", "--key-file", "key.txt", "f"}).exitCode, 3);
    EXPECT_EQ(Cli({"decipher", "--key-file", "nl.key", "f"}).exitCode, 0);
}

// The engines' own lines follow the language too: counts in their Russian
// forms, log lines of a batch and the OS errors' sentences.
TEST_F(CliTest, ARussianLocaleGetsTheEnginesLinesInRussian) {
    // A child receives its environment when it starts, so these three must be set before the first
    // Cli call and stay in scope until the last.
    const ScopedEnv all("LC_ALL", "C.UTF-8");
    const ScopedEnv language("LANGUAGE", "ru");
    const ScopedEnv catalogues("QUENZEL_LOCALEDIR", QUENZEL_LOCALE_BUILD_DIR);
    std::filesystem::create_directories(dir.Path("tree"));
    WriteFile(dir.Path("tree/a"), std::string("a"));
    WriteFile(dir.Path("tree/b"), std::string("b"));

    auto r = Cli({"encipher", "--key-file", "key.txt", "tree"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Russian nouns change with the number: 2 takes файла, where 1 would take файл and 5 файлов.
    // Two files thus test a form that a plain singular and plural pair would miss.
    EXPECT_EQ(r.out.rfind("Найдено 2 файла в tree\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Начато шифрование: tree/a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Завершено шифрование: tree/b\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Шифрование завершено\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::file_size(dir.Path("tree/a")), 13u);

    // One good path and one missing path in a single call: the first still gets its CRC line on
    // standard output, and the second is reported on standard error.
    r = Cli({"decipher", "--key-file", "key.txt", "tree/a", "missing"});
    EXPECT_NE(r.out.find("CRC файла: 0x"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Не удаётся открыть «missing»: "), std::string::npos) << r.err;
}

TEST_F(CliTest, WipeAsksOrNeedsYes) {
    // Keeps what the program stores under its home, such as its journals, inside the test folder.
    const ScopedEnv home("QUENZEL_HOME", dir.Path("home"));
    std::filesystem::create_directories(dir.Path("old/sub"));
    WriteFile(dir.Path("old/a.txt"), std::string("a"));
    WriteFile(dir.Path("old/sub/b.txt"), std::string("b"));
    WriteFile(dir.Path("single"), std::string("s"));

    // No terminal to ask on and no --yes: nothing is touched.
    auto r = Cli({"wipe", "old", "single"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir.Path("single")), Bytes{'s'});
    EXPECT_EQ(ReadFile(dir.Path("old/a.txt")), Bytes{'a'});

    r = Cli({"wipe", "--yes", "old", "single"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The count covers the folder argument alone, a.txt and sub/b.txt; single was named by itself
    // and is not part of it.
    EXPECT_EQ(r.out.rfind("Found 2 files in old\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Completed wiping of: old/sub/b.txt\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Wipe completed\n"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("old")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("single")));

    // A folder that must stay (it holds a hidden file) makes the wipe partly done.
    std::filesystem::create_directories(dir.Path("kept"));
    WriteFile(dir.Path("kept/.hidden"), std::string("h"));
    r = Cli({"wipe", "--yes", "kept"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.out.find(" was not removed\n"), std::string::npos) << r.out;

    // A file another program holds is reported and left; a link is not a folder to wipe.
    WriteFile(dir.Path("held"), std::string("h"));
    std::filesystem::create_directories(dir.Path("target"));
    WriteFile(dir.Path("target/t"), std::string("t"));
    std::filesystem::create_directory_symlink(dir.Path("target"), dir.Path("link"));
    // Both ways of holding the file must be refused alike. The file other is written anew in each
    // round because the round before has wiped it, while held has to survive both.
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "merely open");
        WriteFile(dir.Path("other"), std::string("o"));
        Holder holder(dir.Path("held"), locked);
        r = Cli({"wipe", "--yes", "held"});
        EXPECT_EQ(r.exitCode, 1);  // nothing was wiped
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Cannot open \"held\": it is in use by another program"),
                  std::string::npos)
            << r.err;
        r = Cli({"wipe", "--yes", "held", "other"});
        EXPECT_EQ(r.exitCode, 4);  // partly done
        EXPECT_FALSE(std::filesystem::exists(dir.Path("other")));
        EXPECT_EQ(ReadFile(dir.Path("held")), Bytes{'h'});
    }
    // With the slash at its end the system resolves link/ to the folder target, so this spelling
    // tests that the link is noticed before the path is followed. The file behind it must survive.
    r = Cli({"wipe", "--yes", "link/"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("it is a symbolic link, which is not followed"), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFile(dir.Path("target/t")), Bytes{'t'});
}

TEST_F(CliTest, FoldersRunTheSameBatch) {
    std::filesystem::create_directories(dir.Path("docs/sub"));
    WriteFile(dir.Path("docs/a.txt"), std::string("a"));
    WriteFile(dir.Path("docs/sub/b.txt"), std::string("b"));
    WriteFile(dir.Path("docs/.hidden"), std::string("h"));
    // The slash is given here but must not appear in the output, where the folder is docs and its
    // files are docs/sub/b.txt and the like.
    auto r = Cli({"encipher", "--key-file", "key.txt", "docs/"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Three files are in the tree, but .hidden is neither counted nor enciphered.
    EXPECT_EQ(r.out.rfind("Found 2 files in docs\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Completed enciphering of: docs/sub/b.txt\n"), std::string::npos);
    EXPECT_NE(r.out.find("enciphering completed\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.Path("docs/.hidden")), Bytes{'h'});

    r = Cli({"decipher", "--key-file", "key.txt", "docs"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.Path("docs/sub/b.txt")), Bytes{'b'});
    // The folder was deciphered just above, so there is nothing left that could be deciphered and
    // the answer is 3.
    r = Cli({"check", "--decipher", "--key-file", "key.txt", "docs"});
    EXPECT_EQ(r.exitCode, 3);
}

// A large sparse file with random bytes at both ends, made in no time, and
// compared chunk by chunk.
class LargeFile {
  public:
    // The size must be at least 4 MiB + 64 KiB, or the tail would overlap the head and Expected
    // would no longer describe the file. ftruncate extends the file without writing, and the gap
    // between the two written parts reads as zeros.
    LargeFile(std::string path, int64_t size)
        : path_(std::move(path)),
          size_(size),
          head_(RandomBytes(4 * MiB, 21)),
          tail_(RandomBytes(64 * 1024, 22)) {
        const int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, size_), 0);
        EXPECT_EQ(pwrite(fd, head_.data(), head_.size(), 0), static_cast<ssize_t>(head_.size()));
        EXPECT_EQ(
            pwrite(fd, tail_.data(), tail_.size(), size_ - static_cast<int64_t>(tail_.size())),
            static_cast<ssize_t>(tail_.size()));
        close(fd);
    }

    // Rebuilds the expected bytes one chunk at a time, so even a 1 GiB file needs two buffers of 1
    // MiB. It stops at the first chunk that differs.
    bool Unchanged() const {
        // The loop below reads no further than size_, so bytes added at the end, such as the 12
        // that enciphering adds, would go unnoticed without this test.
        if (std::filesystem::file_size(path_) != static_cast<uintmax_t>(size_))
            return false;
        // If the open fails, fd is -1, the first pread fails too and the result is false.
        const int fd = open(path_.c_str(), O_RDONLY);
        Bytes chunk(MiB);
        Bytes expected(MiB);
        bool same = true;
        for (int64_t offset = 0; same && offset < size_; offset += MiB) {
            const auto n = static_cast<size_t>(std::min<int64_t>(MiB, size_ - offset));
            for (size_t i = 0; i < n; ++i)
                expected[i] = Expected(offset + static_cast<int64_t>(i));
            same = pread(fd, chunk.data(), n, offset) == static_cast<ssize_t>(n) &&
                   std::memcmp(chunk.data(), expected.data(), n) == 0;
        }
        close(fd);
        return same;
    }

  private:
    // For 256 MiB the tail starts at 268435456 - 65536 = 268369920, so offsets from 4194304 up to
    // 268369919 are expected to be zero.
    uint8_t Expected(int64_t offset) const {
        if (offset < static_cast<int64_t>(head_.size()))
            return head_[static_cast<size_t>(offset)];
        const int64_t tailStart = size_ - static_cast<int64_t>(tail_.size());
        return offset >= tailStart ? tail_[static_cast<size_t>(offset - tailStart)] : 0;
    }

    std::string path_;
    int64_t size_;
    // Kept for the life of the object, because Expected reads them; the rest of the file follows
    // from the size.
    Bytes head_, tail_;
};

// Ctrl-C in the middle of a file: what was already enciphered is put back before
// the program ends with 130. The signal goes once the first chunk is written; if
// the last one is written too, the race is lost and a larger file is tried. The
// file itself is not watched: a test holding it open would make the program
// refuse it as in use by another program.
TEST_F(CliTest, InterruptRestoresTheFileAndExits130) {
    // The program's writes are followed in /proc/PID/io, which only a dumpable process shows.
    const ScopedEnv traceable("QUENZEL_TRACEABLE", "1");
    // Three attempts at most: 256, 512 and 1024 MiB. The first interrupt that arrives in time ends
    // the test.
    for (int64_t size = 256 * int64_t{MiB}; size <= 1024 * int64_t{MiB}; size *= 2) {
        // Made anew in each round under the same name: a lost race leaves the file enciphered, and
        // enciphering it again would be skipped.
        const LargeFile file(dir.Path("large.img"), size);
        BackgroundProgram cli(QUENZEL_CLI, {"encipher", "--key-file", "key.txt", "large.img"},
                              dir.Path());
        ASSERT_TRUE(cli.Started());
        bool running = cli.Running();
        int64_t written = 0;
        // Polls once a millisecond until 1 MiB has been written or the program has ended.
        while (running && written < int64_t{MiB}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The count is read before the state. A negative count from a program still running
            // afterwards means that it cannot be followed, whereas one that ended in between
            // simply leaves the loop.
            written = cli.BytesWritten();
            running = cli.Running();
            if (running && written < 0) {
                GTEST_SKIP() << "cannot follow the program's writes in /proc/PID/io";
            }
        }
        const bool tooLate = !running || written >= size;
        if (running) {
            kill(cli.Pid(), SIGINT);
        }
        const ProgramResult r = cli.Wait();
        // Losing the race excuses nothing but a success. A program that ended early with an error
        // goes on to the checks below and fails them.
        if (tooLate && r.exitCode == 0) {
            continue;
        }
        // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by that
        // signal.
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
        EXPECT_TRUE(file.Unchanged());
        return;
    }
    GTEST_SKIP() << "quenzel-cli enciphered even 1 GiB before SIGINT reached it";
}

// Any number of workers: the same output, line for line, and the same bytes.
TEST_F(CliTest, JobsChangeNeitherOutputNorBytes) {
    std::filesystem::create_directories(dir.Path("docs/sub"));
    for (int i = 0; i < 30; ++i) {
        // The sizes are deliberately uneven: files 3, 10, 17 and 24 have 2 MiB + 1 bytes, the
        // others 500 times their number, from 0 to 14500. Odd numbers go to the subfolder.
        WriteFile(dir.Path((i % 2 ? "docs/sub/f" : "docs/f") + std::to_string(i)),
                  RandomBytes(i % 7 == 3 ? 2 * MiB + 1 : 500 * static_cast<size_t>(i),
                              static_cast<uint32_t>(i)));
    }
    std::vector<Bytes> plain;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path("docs")))
        if (e.is_regular_file())
            plain.push_back(ReadFile(e.path().string()));
    // Collects contents without names, in the order of the walk, so comparing two snapshots relies
    // on the unchanged tree being walked in the same order.
    auto snapshot = [&] {
        std::vector<Bytes> now;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path("docs")))
            if (e.is_regular_file())
                now.push_back(ReadFile(e.path().string()));
        return now;
    };
    auto one = Cli({"encipher", "--jobs", "1", "--key-file", "key.txt", "docs"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const auto enciphered = snapshot();
    // Back to plain bytes, so that the run with four workers starts from the same state as the run
    // with one.
    ASSERT_EQ(Cli({"decipher", "-j", "1", "--key-file", "key.txt", "docs"}).exitCode, 0);
    EXPECT_TRUE(snapshot() == plain);
    auto many = Cli({"encipher", "--jobs", "4", "--key-file", "key.txt", "docs"});
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_EQ(many.out, one.out);
    // The same names, password and contents must give the same enciphered bytes, which is what
    // makes this comparison possible.
    EXPECT_TRUE(snapshot() == enciphered);
    auto byDefault = Cli({"decipher", "--key-file", "key.txt", "docs"});
    ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_TRUE(snapshot() == plain);

    EXPECT_EQ(Cli({"encipher", "--jobs", "0", "--key-file", "key.txt", "docs"}).exitCode, 2);
    // With --yes nothing else would stop the wipe, so the snapshot below also proves that the bad
    // number is refused before a file is removed.
    EXPECT_EQ(Cli({"wipe", "--yes", "--jobs", "0", "docs"}).exitCode, 2);
    EXPECT_TRUE(snapshot() == plain);
}

// A reader that goes away (`quenzel-cli encipher docs | head`) stops the batch as
// Ctrl-C does, rather than killing it in the middle: no file is left half done
// or waiting for recovery.
TEST_F(CliTest, AReaderThatGoesAwayStopsTheBatchCleanly) {
    // recover looks at what the program has stored, so a home of its own keeps other runs from
    // changing the answer.
    const ScopedEnv home("QUENZEL_HOME", dir.Path("home"));
    std::filesystem::create_directories(dir.Path("docs"));
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        WriteFile(dir.Path("docs/f" + std::to_string(i)),
                  RandomBytes(4096, static_cast<uint32_t>(i)));
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // Closed before the fork, so that the child does not inherit a read end, which would keep the
    // pipe alive.
    close(out[0]);  // every write to it fails at once
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (chdir(dir.Path().c_str()) == 0) {
            execl(QUENZEL_CLI, QUENZEL_CLI, "encipher", "--key-file", "key.txt", "docs", nullptr);
        }
        // Reached when chdir or execl fails. _exit skips the exit handlers and buffers copied from
        // the test program, which would otherwise run in the child too.
        _exit(127);
    }
    close(out[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A program killed by SIGPIPE would fail here, since WIFEXITED holds only for one that ended
    // by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);

    const auto recover = Cli({"recover", "--key-file", "key.txt"});
    EXPECT_EQ(recover.out, "Nothing to recover.\n") << recover.err;
    // Each file is either untouched or whole and deciphers.
    Cli({"decipher", "--key-file", "key.txt", "docs"});
    // The finished files were turned back by the call above and the untouched ones skipped, so all
    // 300 must match their seeds again, wherever the batch stopped.
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_TRUE(ReadFile(dir.Path("docs/f" + std::to_string(i))) ==
                    RandomBytes(4096, static_cast<uint32_t>(i)))
            << i;
    }
}
}  // namespace
}  // namespace quenzel::testing
