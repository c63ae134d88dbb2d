/*
 * Transforms real files in a temporary folder and compares their bytes, log lines and progress
 * with what is expected. The tests fix the format first: ciphertext as long as the plaintext,
 * followed by 12 bytes that hold the password tag and the plaintext's CRC. They then turn to what
 * must leave a file as it was, such as checks, skips, a wrong name, I/O errors, interruption and
 * files in use. Nearly all go through Run, which uses the key set by SetUp and gathers its reports
 * in one shared feedback, so tests that look at exact log lines clear it first or count from its
 * end.
 */
#include "encipher/Transform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/Errors.h"
#include "encipher/Crc32.h"
#include "encipher/FileGenerator.h"
#include "key/Key.h"
#include "platform/File.h"
#include "support/FaultyIo.h"
#include "support/Holder.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<key::Key> heldKey;

using testing::Bytes;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RecordingFeedback;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFile;

constexpr size_t MiB = 1048576;

class TransformTest : public ::testing::Test {
  protected:
    void SetUp() override { key::SetKeyFrom(heldKey, "secret"); }
    void TearDown() override { heldKey.reset(); }

    // True means the file was transformed. Checks, skips and a CRC that does not match give false,
    // while I/O errors, refusals and interruptions come out as exceptions.
    bool Run(const std::string& path, Direction direction, bool checkOnly = false) {
        return TransformFile(*heldKey, path, {direction, checkOnly}, feedback);
    }

    // Declared before home, whose initializer asks it for a path; members are built in this order.
    TempDir dir;
    // An app folder of its own: the I/O budgets of the failure tests count every
    // byte the process reads, the journals of tests running beside it included.
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
    RecordingFeedback feedback;
};

// The last 12 bytes: 8 of password tag, then 4 of CRC. The input must be at least that long, or
// the iterator would start before the buffer.
Bytes Trailer(const Bytes& enciphered) {
    return Bytes(enciphered.end() - 12, enciphered.end());
}

TEST_F(TransformTest, RoundTripKeepsEveryByteAndAppendsTagAndCrc) {
    // Empty, one byte, just under 4096, exactly one 1 MiB chunk, one byte over it, and two chunks
    // with a remainder, so that the ends of the chunk loop are all met.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, MiB, MiB + 1, 2 * MiB + 77}) {
        SCOPED_TRACE(size);
        const std::string path = dir.Path("file-" + std::to_string(size));
        const Bytes plain = RandomBytes(size, static_cast<uint32_t>(size));
        WriteFile(path, plain);

        ASSERT_TRUE(Run(path, Direction::Encipher));
        const Bytes enciphered = ReadFile(path);
        ASSERT_EQ(enciphered.size(), size + 12);
        // Shorter files have no 16 bytes to compare, and a single byte could come out unchanged by
        // chance.
        if (size >= 16) {
            EXPECT_NE(Bytes(enciphered.begin(), enciphered.begin() + 16),
                      Bytes(plain.begin(), plain.begin() + 16));
        }
        const Bytes trailer = Trailer(enciphered);
        EXPECT_TRUE(
            std::equal(trailer.begin(), trailer.begin() + 8, heldKey->PasswordTag().begin()));
        // The CRC is taken over the plaintext, which is what lets deciphering tell whether its
        // result is right.
        const uint32_t crc = UpdateCrc32(kCrcPreset, plain.data(), plain.size());
        // Stored with the low byte first: 78 56 34 12 reads as 0x12345678. The top byte is widened
        // to unsigned before the shift, since a value of 0x80 or more moved up by 24 would run
        // into the sign bit of an int.
        EXPECT_EQ(trailer[8] | trailer[9] << 8 | trailer[10] << 16 | uint32_t{trailer[11]} << 24,
                  crc);
        // Progress counts contents only: a file of 1 MiB + 1 ends at 1048577, without the 12 bytes
        // of trailer.
        EXPECT_EQ(feedback.fileMax, static_cast<int64_t>(size));
        EXPECT_EQ(feedback.filePos, static_cast<int64_t>(size));
        EXPECT_EQ(feedback.totalPos, static_cast<int64_t>(size));

        ASSERT_TRUE(Run(path, Direction::Decipher));
        EXPECT_EQ(ReadFile(path), plain);
    }
}

TEST_F(TransformTest, SingleFileLogLinesAndStatusTexts) {
    const std::string path = dir.Path("empty");
    WriteFile(path, Bytes{});
    ASSERT_TRUE(Run(path, Direction::Encipher));
    Bytes expected(heldKey->PasswordTag().begin(), heldKey->PasswordTag().end());
    // No contents leave the CRC at its preset, 0xFFFFFFFF, and it is stored without a final
    // inversion. The enciphered empty file is thus the tag and four FF bytes.
    expected.insert(expected.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(feedback.counters, (std::vector<std::string>{"1/1", "0/0"}));
    EXPECT_EQ(feedback.statuses, (std::vector<std::string>{"Enciphering single file", "Done"}));

    ASSERT_TRUE(Run(path, Direction::Decipher));
    EXPECT_TRUE(ReadFile(path).empty());
    // Only deciphering reports a CRC, between its start and finish lines.
    EXPECT_EQ(feedback.log, (std::vector<std::string>{
                                "File " + path + " enciphering started",
                                "File " + path + " enciphering completed",
                                "File " + path + " deciphering started",
                                "File CRC is 0xFFFFFFFF",
                                "File " + path + " deciphering completed",
                            }));
    EXPECT_EQ(feedback.statuses.back(), "Done");

    // In a batch, a file adds no start or finish lines and leaves the status bar alone.
    RecordingFeedback batch;
    WriteFile(path, std::string("abc"));
    ASSERT_TRUE(TransformBatchFile(*heldKey, path, kEncipher, batch) ==
                TransformOutcome::Transformed);
    EXPECT_TRUE(batch.log.empty());
    EXPECT_TRUE(batch.statuses.empty());
    // The batch's total is not moved by the file itself, whereas a single file drives both
    // positions.
    EXPECT_EQ(batch.totalPos, 0);
    EXPECT_EQ(batch.filePos, 3);
}

TEST_F(TransformTest, ChecksAndSkipsReportWithoutChangingTheFile) {
    const std::string plainPath = dir.Path("plain.txt");
    const std::string cipherPath = dir.Path("cipher.txt");
    const std::string shortPath = dir.Path("short.txt");
    WriteFile(plainPath, std::string("plain text"));
    WriteFile(cipherPath, std::string("to be enciphered"));
    // One byte less than a trailer, so it cannot hold a tag and must be reported as not encrypted
    // rather than read past its start.
    WriteFile(shortPath, Bytes(11, 0));
    ASSERT_TRUE(Run(cipherPath, Direction::Encipher));
    // Drops the reports of the enciphering above, so that the last check of the test sees only
    // statuses set by the cases.
    feedback.log.clear();
    feedback.statuses.clear();

    struct Case {
        std::string path;
        Direction direction;
        bool checkOnly;
        std::string line;
    };
    const std::vector<Case> cases = {
        {plainPath, Direction::Encipher, true,
         plainPath + " can be enciphered with current password."},
        {cipherPath, Direction::Encipher, true,
         cipherPath + " is already enciphered with current password."},
        {cipherPath, Direction::Decipher, true,
         cipherPath + " can be deciphered with current password."},
        {plainPath, Direction::Decipher, true,
         plainPath + " is not encrypted or password incorrect."},
        {shortPath, Direction::Decipher, true,
         shortPath + " is not encrypted or password incorrect."},
        {cipherPath, Direction::Encipher, false,
         "Skipping " + cipherPath + " because it is already encrypted with same password"},
        {plainPath, Direction::Decipher, false,
         "Skipping " + plainPath + " because it is not encrypted or wrong password"},
        {shortPath, Direction::Decipher, false,
         "Skipping " + shortPath + " because it is not encrypted or wrong password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Bytes before = ReadFile(c.path);
        feedback.log.clear();
        // False for a passed check as well as for a skip, since neither changes the file; the log
        // line alone tells them apart.
        EXPECT_FALSE(Run(c.path, c.direction, c.checkOnly));
        EXPECT_EQ(feedback.log, std::vector<std::string>{c.line});
        EXPECT_EQ(ReadFile(c.path), before);
    }
    EXPECT_TRUE(feedback.statuses.empty());
}

TEST_F(TransformTest, FileNameKeysTheStreamAndFolderDoesNot) {
    std::filesystem::create_directory(dir.Path("a"));
    std::filesystem::create_directory(dir.Path("b"));
    const Bytes plain = RandomBytes(1000, 7);
    for (const char* p : {"a/same.bin", "b/same.bin", "a/other.bin"}) {
        WriteFile(dir.Path(p), plain);
        ASSERT_TRUE(Run(dir.Path(p), Direction::Encipher));
    }
    // Whole files are compared, trailers included: same name, password and contents give the same
    // bytes in any folder.
    EXPECT_EQ(ReadFile(dir.Path("a/same.bin")), ReadFile(dir.Path("b/same.bin")));
    // The trailers agree here, as password and contents are the same, so the difference can only
    // lie in the keystream.
    EXPECT_NE(ReadFile(dir.Path("a/same.bin")), ReadFile(dir.Path("a/other.bin")));
}

// The slow literal reference agrees on the keystream of a file whose name is
// Cyrillic: it is keyed by the name's Windows-1251 bytes.
TEST_F(TransformTest, KeystreamAgreesWithTheReferenceImplementation) {
    const std::string name = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";  // Отчёт.txt
    const std::string nameCp1251 = "\xCE\xF2\xF7\xB8\xF2.txt";
    // Enciphering XORs the contents with the keystream, so a file of zeros turns into the
    // keystream itself.
    WriteFile(dir.Path(name), Bytes(16, 0));
    ASSERT_TRUE(Run(dir.Path(name), Direction::Encipher));
    const Bytes enciphered = ReadFile(dir.Path(name));
    std::string stream;
    // Stops at 16, before the trailer, which is no part of the stream.
    for (int i = 0; i < 16; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", enciphered[i]);
        stream += hex;
    }
    // Needs python3 on the path and QUENZEL_SOURCE_DIR set in the environment. The quotes carry
    // the name's bytes through the shell unchanged.
    const std::string command = "python3 '" + std::string(std::getenv("QUENZEL_SOURCE_DIR")) +
                                "/scripts/reference-cipher.py' secret '" + nameCp1251 + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    const std::string output(line);
    // The stream is the last field of the line, after its final space; fgets keeps the line break,
    // hence the one added here.
    EXPECT_EQ(output.substr(output.rfind(' ') + 1), stream + "\n");
}

// The name feeds the key: deciphered under another one, the CRC does not
// match, and the file is put back as it was, still enciphered.
TEST_F(TransformTest, RenamedFileDeciphersWrongAndIsLeftAsItWas) {
    const Bytes plain = RandomBytes(5000, 3);
    WriteFile(dir.Path("original"), plain);
    ASSERT_TRUE(Run(dir.Path("original"), Direction::Encipher));
    const Bytes enciphered = ReadFile(dir.Path("original"));
    const Bytes t = Trailer(enciphered);
    // The CRC of the original plaintext, which the error line must name as the one needed.
    const uint32_t stored = t[8] | t[9] << 8 | t[10] << 16 | uint32_t{t[11]} << 24;
    std::filesystem::rename(dir.Path("original"), dir.Path("renamed"));

    feedback.log.clear();
    EXPECT_FALSE(Run(dir.Path("renamed"), Direction::Decipher));
    EXPECT_EQ(ReadFile(dir.Path("renamed")), enciphered);
    // Repeats the wrong deciphering by hand: the body without its trailer, XORed with the stream
    // of the new name. Its CRC is the one the log must show as calculated.
    Bytes garbled(enciphered.begin(), enciphered.end() - 12);
    auto generator = MakeFileGenerator(dir.Path("renamed"), *heldKey);
    generator.XorBytes(garbled.data(), static_cast<int64_t>(garbled.size()));
    char expected[100];
    std::snprintf(expected, sizeof expected,
                  "File was deciphered incorrectly, need CRC 0x%08X, but calculated 0x%08X", stored,
                  UpdateCrc32(kCrcPreset, garbled.data(), garbled.size()));
    ASSERT_EQ(feedback.log.size(), 3u);
    EXPECT_EQ(feedback.log[1], expected);
    EXPECT_EQ(feedback.log[2], LeftEncipheredLine(dir.Path("renamed")));

    // With the old name back the stream fits again, which proves that the failed attempt cost
    // nothing.
    std::filesystem::rename(dir.Path("renamed"), dir.Path("original"));
    EXPECT_TRUE(Run(dir.Path("original"), Direction::Decipher));
    EXPECT_EQ(ReadFile(dir.Path("original")), plain);
}

TEST_F(TransformTest, AnotherPasswordAddsASecondLayer) {
    const Bytes plain = RandomBytes(100, 9);
    WriteFile(dir.Path("f"), plain);
    ASSERT_TRUE(Run(dir.Path("f"), Direction::Encipher));
    key::SetKeyFrom(heldKey, "other");
    // The tag at the end belongs to the first password, so the file does not count as already
    // enciphered and gets a second trailer: 100 + 12 + 12 bytes.
    ASSERT_TRUE(Run(dir.Path("f"), Direction::Encipher));
    EXPECT_EQ(ReadFile(dir.Path("f")).size(), plain.size() + 24);
    // Layers come off in reverse order, as only the outermost tag is at the end of the file.
    ASSERT_TRUE(Run(dir.Path("f"), Direction::Decipher));
    key::SetKeyFrom(heldKey, "secret");
    ASSERT_TRUE(Run(dir.Path("f"), Direction::Decipher));
    EXPECT_EQ(ReadFile(dir.Path("f")), plain);
}

// A failure at any point of the loop, the trailer or the final flush leaves the
// file as it was.
TEST_F(TransformTest, FailurePartWayLosesNothing) {
    // Three full chunks and a last one of 500 bytes.
    const size_t size = 3 * MiB + 500;
    const Bytes plain = RandomBytes(size, 11);
    const std::string path = dir.Path("precious.dat");

    // Reads and writes of the transform, in bytes, counted after the tag test's 8;
    // kAtFlush fails the flush that follows the last write instead.
    constexpr int64_t kAtFlush = -1;
    struct Case {
        const char* what;
        Direction direction;
        int64_t budget;
    };
    // Each chunk is read and then written, so the budget counts both ways. 3 MiB + 100 covers a
    // read, a write and the second read, then runs out 100 bytes into the second write. 6 MiB + 10
    // ends in the fourth read, after three full pairs. Twice the size plus 5 ends inside the
    // trailer. Deciphering first reads the 12 bytes of trailer, so 5 MiB + 3 beyond them falls in
    // the third chunk's write.
    const std::vector<Case> cases = {
        {"first read", Direction::Encipher, 8 + 100},
        {"second chunk's write", Direction::Encipher, 8 + 3 * MiB + 100},
        {"last read", Direction::Encipher, 8 + 6 * MiB + 10},
        {"trailer write", Direction::Encipher, 8 + 2 * static_cast<int64_t>(size) + 5},
        {"deciphering, third chunk's write", Direction::Decipher, 8 + 12 + 5 * MiB + 3},
        {"deciphering, last write", Direction::Decipher,
         8 + 12 + 2 * static_cast<int64_t>(size) - 1},
        {"final flush", Direction::Encipher, kAtFlush},
        {"deciphering, final flush after the trailer was cut", Direction::Decipher, kAtFlush},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, plain);
        // Done before the fault is set up, so that these reads and writes do not use up the
        // budget.
        if (c.direction == Direction::Decipher) {
            ASSERT_TRUE(Run(path, Direction::Encipher));
        }
        const Bytes before = ReadFile(path);
        {
            // Lives for this block only, so that reading the file back below does not meet the
            // fault.
            testing::FaultyIo io;
            if (c.budget == kAtFlush) {
                io.FailNextSync(path);
            } else {
                io.FailAfterBytes(c.budget);
            }
            try {
                Run(path, c.direction);
                // Reached only when the planned failure did not happen. An exception of another
                // type is not caught here and fails the test as well.
                FAIL() << "no error";
            } catch (const core::EFileError& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("Input/output error"), std::string::npos);
            }
        }
        EXPECT_EQ(ReadFile(path), before);
    }
    // The restored enciphered file still deciphers.
    ASSERT_TRUE(Run(path, Direction::Decipher));
    EXPECT_EQ(ReadFile(path), plain);
}

TEST_F(TransformTest, InterruptionRestoresTheFile) {
    const Bytes plain = RandomBytes(3 * MiB, 5);
    const std::string path = dir.Path("big");
    WriteFile(path, plain);
    int pumps = 0;
    // Thrown from the second Pump, when the transform of the three chunks is under way and there
    // is something to restore.
    feedback.onPump = [&] {
        if (++pumps == 2)
            throw core::EInterrupted();
    };
    // A single file passes the interruption on to its caller.
    EXPECT_THROW(Run(path, Direction::Encipher), core::EInterrupted);
    EXPECT_EQ(ReadFile(path), plain);
}

TEST_F(TransformTest, RefusesWhatIsNotARegularFileAndLockedFiles) {
    WriteFile(dir.Path("target"), std::string("outside"));
    std::filesystem::create_symlink(dir.Path("target"), dir.Path("link"));
    std::filesystem::create_directory(dir.Path("folder"));
    // Opening a pipe with nobody at its other end can block, so the refusal must come without
    // waiting for one.
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    WriteFile(dir.Path("locked"), std::string("busy"));
    const int holder = open(dir.Path("locked").c_str(), O_RDONLY);
    // A flock belongs to the open file description, so this lock stands in the way even of the
    // same process opening the file again. It lasts until holder is closed after the loop.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    struct Case {
        std::string name;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{{"link", "symbolic link"},
                                           {"folder", "folder"},
                                           {"fifo", "named pipe"},
                                           {"locked", "in use by another program"},
                                           {"missing", "No such file"}}) {
        SCOPED_TRACE(c.name);
        try {
            Run(dir.Path(c.name), Direction::Encipher);
            FAIL() << "no error";
        } catch (const core::EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(dir.Path(c.name)), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    close(holder);
    // The link's target must be untouched, which shows that the link was not followed.
    EXPECT_EQ(ReadFile(dir.Path("target")), Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
    EXPECT_EQ(ReadFile(dir.Path("locked")), Bytes({'b', 'u', 's', 'y'}));
    // Refusals come before the start line is logged.
    EXPECT_TRUE(feedback.log.empty());
}

// A program that merely keeps the file open (a log being appended to) takes no
// lock; what it writes next would land inside the ciphertext.
TEST_F(TransformTest, RefusesASingleFileAnotherProgramHoldsOpen) {
    const Bytes original = RandomBytes(5000, 3);
    WriteFile(dir.Path("held.log"), original);
    // With false the holder only keeps the file open and takes no lock, so the refusal cannot rest
    // on flock.
    testing::Holder holder(dir.Path("held.log"), false);
    try {
        Run(dir.Path("held.log"), Direction::Encipher);
        FAIL() << "no error";
    } catch (const core::EFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open \"" + dir.Path("held.log") + "\": it is in use by another program");
    }
    EXPECT_EQ(ReadFile(dir.Path("held.log")), original);
    // A check writes nothing, so it still answers while the file is held.
    EXPECT_FALSE(Run(dir.Path("held.log"), Direction::Encipher, true));
    EXPECT_EQ(feedback.log.back(),
              dir.Path("held.log") + " can be enciphered with current password.");
}

#ifndef QUENZEL_SANITIZED_BUILD
// Positions and sizes are 64-bit: a file just above 2 GiB goes through and back.
TEST_F(TransformTest, FileAboveTwoGiB) {
    const std::string path = dir.Path("sparse.img");
    // 2147487745 bytes, above the largest signed 32-bit value, 2147483647, and not a whole number
    // of chunks.
    const int64_t size = (int64_t{2} << 30) + 4097;
    struct statvfs fs {};
    // The file starts sparse, but its holes turn into ciphertext that takes up real blocks. Three
    // times the size leaves room beyond the file itself.
    if (statvfs(dir.Path().c_str(), &fs) != 0 ||
        static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize) < 3 * size) {
        GTEST_SKIP() << "not enough free space for a 2 GiB file";
    }
    {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        const char tail[] = "tail of a large file";
        // The tail, its closing zero included, ends exactly at the last byte, so the write does
        // not lengthen the file.
        if (ftruncate(fd, size) != 0 ||
            pwrite(fd, tail, sizeof tail, size - static_cast<int64_t>(sizeof tail)) < 0) {
            close(fd);
            GTEST_SKIP() << "the file system cannot make a sparse file";
        }
        close(fd);
    }
    ASSERT_TRUE(Run(path, Direction::Encipher));
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(size + 12));
    EXPECT_EQ(feedback.fileMax, size);
    ASSERT_TRUE(Run(path, Direction::Decipher));
    // The CRC line comes just before the finish line. The contents are not compared byte by byte
    // here: Run gives true only when the CRC matches, and that stands in for it.
    EXPECT_EQ(feedback.log[feedback.log.size() - 2].rfind("File CRC is 0x", 0), 0u);
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(size));
}
#endif

}  // namespace
}  // namespace quenzel::encipher
