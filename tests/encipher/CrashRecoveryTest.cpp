#include "encipher/Recovery.h"
#include "encipher/Transform.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "encipher/FolderBatch.h"
#include "encipher/JournalAhead.h"
#include "journal/JournalFormat.h"
#include "journal/SectorCrc.h"
#include "key/Key.h"
#include "platform/File.h"
#include "support/CrashingChild.h"
#include "support/Holder.h"
#include "support/KeyedAppFolder.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

namespace fs = std::filesystem;
using namespace quenzel::testing;
using journal::kSectorSize;

constexpr size_t MiB = 1048576;
// Three journal windows, the last one ending in a short sector.
constexpr size_t kLargeSize = 2 * journal::kWindowSize + MiB + 1234;
constexpr int kCrashed = kCrashExitCode;
#ifdef QUENZEL_SANITIZED_BUILD
// Instrumented builds are slow: they visit every third of the same crash points.
constexpr int64_t kThin = 3;
#else
constexpr int64_t kThin = 1;
#endif

// "" when a and b are equal, else where they first differ.
std::string Difference(const Bytes& a, const Bytes& b) {
    if (a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)) {
        return "";
    }
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(at - a.begin());
}

// The whole file in one read: the tests read large files many times over.
Bytes ReadWhole(const std::string& path) {
    Bytes bytes(static_cast<size_t>(fs::file_size(path)));
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(read(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return bytes;
}

std::string DirectionName(Direction direction) {
    return direction == Direction::Encipher ? "encipher" : "decipher";
}

class CrashRecoveryTest : public KeyedAppFolderTest {
  protected:
    void SetUp() override { UseKey("secret"); }

    // Recovers everything and expects every file restored and no record left.
    void RecoverAll() {
        for (const auto& result : RecoverInterrupted(*key)) {
            EXPECT_TRUE(result.restored || result.unchanged || result.finished)
                << DescribeRecovery(result);
        }
        EXPECT_TRUE(FindInterrupted().empty());
    }
};

// The program ends at each write, truncation and flush of a transform in turn
// (every other one for the large file), journal ones included. A file with a
// record left is restored to what it was before the command; one without is
// either untouched or complete. After the large file's crashes, recovery itself
// is cut short once (at its first, second or third event) before it runs to the
// end: the next one finishes what it left.
TEST_F(CrashRecoveryTest, CrashPointsOfASingleFileAreRolledBack) {
    struct Case {
        size_t size;
        int64_t step;  // every crash point, or a spread
        bool crashRecoveryToo;
    };
    for (const Case c : {Case{3000, 1, false}, Case{kLargeSize, 2 * kThin, true}}) {
        for (const Direction direction : {Direction::Encipher, Direction::Decipher}) {
            SCOPED_TRACE(std::to_string(c.size) + " bytes, " + DirectionName(direction));
            const std::string path = dir.Path("file.bin");
            const States states = Prepare(path, RandomBytes(c.size, 7), direction);
            int crashes = 0;
            int restored = 0;
            for (int64_t n = 1;; n += c.step) {
                ASSERT_LT(n, 200) << "the transform never finished";
                SCOPED_TRACE("crash at event " + std::to_string(n));
                const int exit = RunCrashingAt(n, [&] { Transform(path, direction); });
                if (exit == 0) {
                    EXPECT_EQ(Difference(ReadWhole(path), states.after), "");
                    EXPECT_TRUE(FindInterrupted().empty());
                    break;
                }
                ASSERT_EQ(exit, kCrashed);
                ++crashes;
                const bool pending = IsPending(path);
                if (pending && c.crashRecoveryToo) {
                    const int recoveryExit =
                        RunCrashingAt(1 + n / c.step % 3, [&] { RecoverInterrupted(*key); });
                    EXPECT_TRUE(recoveryExit == kCrashed || recoveryExit == 0) << recoveryExit;
                }
                RecoverAll();
                const Bytes now = ReadWhole(path);
                if (pending) {
                    ++restored;
                    // Rolled back, or left finished when the crash came after the
                    // last byte and before the record was retired.
                    ASSERT_TRUE(Difference(now, states.before).empty() ||
                                Difference(now, states.after).empty());
                } else {
                    ASSERT_TRUE(Difference(now, states.before).empty() ||
                                Difference(now, states.after).empty());
                    WriteFile(path, states.before);
                }
            }
            EXPECT_GE(restored, c.size > journal::kWindowSize ? 6 / kThin : 3)
                << crashes << " crashes";
        }
    }
}

// A batch on several workers, one large file among many small ones, crashed at
// a spread of points: every file is either as the batch found it or, when its
// record was retired before the crash, complete.
TEST_F(CrashRecoveryTest, CrashesOfABatchLeaveEveryFileWholeAfterRecovery) {
    const std::string folder = dir.Path("batch");
    fs::create_directories(folder + "/sub");
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i) {
        paths.push_back(folder + (i % 3 == 0 ? "/sub/f" : "/f") + std::to_string(i));
    }
    paths.push_back(folder + "/large.bin");
    std::map<std::string, Bytes> plain;
    for (size_t i = 0; i < paths.size(); ++i) {
        const size_t size = i + 1 == paths.size() ? kLargeSize : i * 611;
        plain[paths[i]] = RandomBytes(size, static_cast<uint32_t>(i + 100));
        WriteFile(paths[i], plain[paths[i]]);
    }
    const batch::BatchOptions options{4};
    auto runBatch = [&](Direction direction) {
        RecordingFeedback feedback;
        const auto summary =
            ProcessFolder(*heldKey, folder, Operation{direction, false}, feedback, options);
        if (summary.transformed != static_cast<int>(paths.size())) {
            throw std::runtime_error("not every file was transformed");
        }
    };
    runBatch(Direction::Encipher);
    std::map<std::string, Bytes> enciphered;
    for (const auto& path : paths) {
        enciphered[path] = ReadWhole(path);
    }

    for (const Direction direction : {Direction::Encipher, Direction::Decipher}) {
        SCOPED_TRACE(DirectionName(direction));
        const auto& before = direction == Direction::Encipher ? plain : enciphered;
        const auto& after = direction == Direction::Encipher ? enciphered : plain;
        for (const auto& [path, bytes] : before) {
            WriteFile(path, bytes);
        }
        int restoredFiles = 0;
        for (int64_t n = 1;; n += 11 * kThin) {
            ASSERT_LT(n, 2000) << "the batch never finished";
            SCOPED_TRACE("crash at event " + std::to_string(n));
            const int exit = RunCrashingAt(n, [&] { runBatch(direction); });
            ASSERT_TRUE(exit == kCrashed || exit == 0) << exit;
            std::set<std::string> pending;
            for (const auto& file : FindInterrupted()) {
                pending.insert(file.path);
            }
            restoredFiles += static_cast<int>(pending.size());
            RecoverAll();
            for (const auto& path : paths) {
                SCOPED_TRACE(path);
                const Bytes now = ReadWhole(path);
                if (exit == 0) {
                    EXPECT_EQ(Difference(now, after.at(path)), "");
                } else if (pending.count(path)) {
                    EXPECT_TRUE(Difference(now, before.at(path)).empty() ||
                                Difference(now, after.at(path)).empty());
                } else {
                    EXPECT_TRUE(Difference(now, before.at(path)).empty() ||
                                Difference(now, after.at(path)).empty());
                }
                WriteFile(path, before.at(path));
            }
            if (exit == 0 || HasFailure()) {
                break;
            }
        }
        EXPECT_GE(restoredFiles, 10 / kThin);
    }
}

// The sector the power cut tore: its first half old, the rest new.
struct TornSector {
    int64_t offset = -1;
    Bytes bytes;
};

// What the disk may hold when the power fails where the child crashed, as its
// I/O log tells: of the data file's sectors written since its last flush, a
// random half is reverted to the old bytes and one is torn; a write past the
// old end or a truncation since that flush may be lost too. The journal loses
// its unflushed tail from a random byte on, sometimes garbage in its place.
TornSector CutPower(const std::vector<LoggedIo>& log, const std::string& path, const Bytes& old,
                    int64_t dataLength, std::mt19937& rng) {
    std::set<int64_t> sectors;
    bool wroteBeyond = false;
    bool truncated = false;
    std::string journalPath;
    int64_t journalWritten = 0;
    int64_t journalDurable = 0;
    for (const auto& event : log) {
        if (event.path == path) {
            if (event.kind == testing::FileIoEvent::Sync) {
                sectors.clear();
                wroteBeyond = truncated = false;
            } else if (event.kind == testing::FileIoEvent::Truncate) {
                truncated = true;
            } else {
                const int64_t end = event.offset + static_cast<int64_t>(event.count);
                for (int64_t at = event.offset; at < std::min(end, dataLength); at += kSectorSize) {
                    sectors.insert(at / static_cast<int64_t>(kSectorSize));
                }
                wroteBeyond = wroteBeyond || end > dataLength;
            }
        } else if (event.path.ends_with(".qjl")) {
            journalPath = event.path;
            if (event.kind == testing::FileIoEvent::Sync) {
                journalDurable = journalWritten;
            } else if (event.kind == testing::FileIoEvent::Truncate) {
                journalWritten = event.offset;
                journalDurable = std::min(journalDurable, event.offset);
            } else {
                journalWritten =
                    std::max(journalWritten, event.offset + static_cast<int64_t>(event.count));
            }
        }
    }

    TornSector torn;
    const int fd = open(path.c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    const std::vector<int64_t> unflushed(sectors.begin(), sectors.end());
    const size_t tornAt = unflushed.empty() ? 0 : rng() % unflushed.size();
    for (size_t i = 0; i < unflushed.size(); ++i) {
        const int64_t offset = unflushed[i] * static_cast<int64_t>(kSectorSize);
        const auto length =
            static_cast<size_t>(std::min<int64_t>(kSectorSize, dataLength - offset));
        const uint8_t* oldBytes = old.data() + offset;
        if (i == tornAt) {
            torn.offset = offset;
            torn.bytes.resize(length);
            EXPECT_EQ(pread(fd, torn.bytes.data(), length, offset), static_cast<ssize_t>(length));
            std::copy(oldBytes, oldBytes + length / 2, torn.bytes.begin());
            EXPECT_EQ(pwrite(fd, torn.bytes.data(), length, offset), static_cast<ssize_t>(length));
        } else if (rng() % 2 == 0) {
            EXPECT_EQ(pwrite(fd, oldBytes, length, offset), static_cast<ssize_t>(length));
        }
    }
    if (wroteBeyond && rng() % 2 == 0) {
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(old.size())), 0);
    }
    if (truncated && rng() % 2 == 0) {
        const auto tail = static_cast<size_t>(static_cast<int64_t>(old.size()) - dataLength);
        EXPECT_EQ(pwrite(fd, old.data() + dataLength, tail, dataLength),
                  static_cast<ssize_t>(tail));
    }
    close(fd);

    if (!journalPath.empty()) {
        const auto size = static_cast<int64_t>(fs::file_size(journalPath));
        if (size > journalDurable) {
            const int64_t cut =
                journalDurable + static_cast<int64_t>(rng() % (size - journalDurable));
            fs::resize_file(journalPath, static_cast<uintmax_t>(cut));
            if (rng() % 2 == 0) {
                Bytes garbage = RandomBytes(static_cast<size_t>(size - cut), rng());
                const int journal = open(journalPath.c_str(), O_WRONLY | O_APPEND);
                EXPECT_EQ(write(journal, garbage.data(), garbage.size()),
                          static_cast<ssize_t>(garbage.size()));
                close(journal);
            }
        }
    }
    return torn;
}

// A power cut at each crash point of a small file and a spread of those of a
// large one, each with its own seeded damage: recovery restores the file, or,
// when a sector is torn, reports it by its bytes, writes nothing at all and
// keeps the record. Once that sector is mended by hand, the next recovery
// completes.
TEST_F(CrashRecoveryTest, PowerCutRestoresWhatItCanDecideAndReportsTheTornSector) {
    struct Case {
        size_t size;
        int64_t step;
        int tears;  // at least, in each direction
    };
    const std::string path = dir.Path("file.bin");
    const std::string log = dir.Path("io.log");
    for (const Case c : {Case{3000, 1, 1}, Case{kLargeSize, 2 * kThin, 5 / kThin}}) {
        for (const Direction direction : {Direction::Encipher, Direction::Decipher}) {
            SCOPED_TRACE(std::to_string(c.size) + " bytes, " + DirectionName(direction));
            const States states = Prepare(path, RandomBytes(c.size, 11), direction);
            const int64_t dataLength = static_cast<int64_t>(states.before.size()) -
                                       (direction == Direction::Decipher ? kTrailerSize : 0);
            int tears = 0;
            for (int64_t n = 1;; n += c.step) {
                ASSERT_LT(n, 200) << "the transform never finished";
                SCOPED_TRACE("power cut at event " + std::to_string(n));
                const int exit = RunCrashingAt(
                    n, [&] { Transform(path, direction); }, log);
                if (exit == 0) {
                    break;
                }
                ASSERT_EQ(exit, kCrashed);
                std::mt19937 rng(
                    static_cast<uint32_t>(c.size + n * 2 + (direction == Direction::Decipher)));
                const TornSector torn =
                    CutPower(ReadIoLog(log), path, states.before, dataLength, rng);
                const Bytes cut = ReadWhole(path);
                const auto results = RecoverInterrupted(*key);
                if (torn.offset < 0) {
                    for (const auto& result : results) {
                        EXPECT_TRUE(result.restored || result.unchanged || result.finished)
                            << DescribeRecovery(result);
                    }
                    EXPECT_TRUE(FindInterrupted().empty());
                    const Bytes now = ReadWhole(path);
                    if (results.empty()) {
                        // No record: not begun, or complete and flushed before the cut.
                        ASSERT_TRUE(Difference(now, states.before).empty() ||
                                    Difference(now, states.after).empty());
                        WriteFile(path, states.before);
                    } else {
                        // Rolled back, or left finished when the crash came after the
                        // last byte and before the record was retired.
                        ASSERT_TRUE(Difference(now, states.before).empty() ||
                                    Difference(now, states.after).empty());
                    }
                    continue;
                }
                ++tears;
                ASSERT_EQ(results.size(), 1u);
                EXPECT_FALSE(results[0].restored);
                const std::string range =
                    "bytes " + std::to_string(torn.offset) + "-" +
                    std::to_string(torn.offset + static_cast<int64_t>(torn.bytes.size()) - 1) + ")";
                EXPECT_NE(results[0].problem.find(range), std::string::npos) << results[0].problem;
                EXPECT_TRUE(IsPending(path));
                // With a sector it cannot account for, recovery writes nothing.
                ASSERT_EQ(Difference(ReadWhole(path), cut), "");

                const Bytes old(
                    states.before.begin() + torn.offset,
                    states.before.begin() + torn.offset + static_cast<int64_t>(torn.bytes.size()));
                const int fd = open(path.c_str(), O_WRONLY);
                ASSERT_EQ(pwrite(fd, old.data(), old.size(), torn.offset),
                          static_cast<ssize_t>(old.size()));
                close(fd);
                RecoverAll();
                ASSERT_EQ(Difference(ReadWhole(path), states.before), "");
            }
            EXPECT_GE(tears, c.tears);
        }
    }
}

}  // namespace
}  // namespace quenzel::encipher

namespace quenzel::encipher {
namespace {

// A batch records small files ahead of its workers. Those it then skips (already
// enciphered, held by another program) leave no record behind.
TEST_F(CrashRecoveryTest, ABatchLeavesNoRecordOfFilesItDidNotChange) {
    fs::create_directories(dir.Path("tree/sub"));
    for (const char* name : {"a", "sub/b", "sub/c", "enciphered", "held"}) {
        WriteFile(dir.Path("tree/") + name, Bytes(700, static_cast<uint8_t>(name[0])));
    }
    Transform(dir.Path("tree/enciphered"), Direction::Encipher);
    {
        Holder holder(dir.Path("tree/held"), true);
        RecordingFeedback feedback;
        const auto summary = ProcessFolder(*heldKey, dir.Path("tree"), kEncipher, feedback, {4});
        EXPECT_EQ(summary.transformed, 3);
        EXPECT_EQ(summary.skipped, 1);
        EXPECT_EQ(summary.locked, 1);
    }
    EXPECT_TRUE(FindInterrupted().empty());
    EXPECT_EQ(fs::file_size(dir.Path("home/journal/0.qjl")), 0u);
}

// Another Quenzel recorded a file ahead and was killed before its turn; this
// one enciphered the file meanwhile. The record's sectors all hold their new
// bytes and the file ends in its whole trailer: the work is finished, and
// recovery leaves it enciphered rather than undoing it.
TEST_F(CrashRecoveryTest, ARecordOfARunKilledBeforeItsTurnLeavesAFinishedFileAlone) {
    const std::string path = dir.Path("f");
    const Bytes plain = RandomBytes(5000, 21);
    WriteFile(path, plain);
    Transform(path, Direction::Encipher);
    const Bytes enciphered = ReadWhole(path);
    const int exit = RunCrashingAt(1000, [&] {
        journal::Session session;
        journal::BegunFile begun;
        {
            platform::File file = platform::File::OpenUnlocked(path);
            begun =
                DescribeForJournal(file, path, Direction::Encipher,
                                   static_cast<int64_t>(plain.size()), key->PasswordTag(), nullptr);
        }
        auto record = session.Begin(begun);
        record.WaitDurable(record.AddWindow(0, plain.data(), plain.size()));
        _exit(kCrashed);  // killed with its record made ahead
    });
    ASSERT_EQ(exit, kCrashed);
    ASSERT_EQ(FindInterrupted().size(), 1u);

    const auto results = RecoverInterrupted(*key);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].finished) << DescribeRecovery(results[0]);
    EXPECT_EQ(DescribeRecovery(results[0]),
              "Nothing to restore in " + path +
                  ": the interrupted enciphering had finished it; it is left enciphered");
    EXPECT_TRUE(FindInterrupted().empty());
    EXPECT_TRUE(ReadWhole(path) == enciphered);
}

// Recorded ahead, then changed before its transform opened it: the record made
// ahead no longer describes the file, so the transform makes its own, and a
// crash is recovered to what the file held when the transform began. The stale
// record matches nothing and is only reported.
TEST_F(CrashRecoveryTest, AFileChangedAfterItWasRecordedAheadGetsItsOwnRecord) {
    const std::string path = dir.Path("f");
    const Bytes recorded(3000, 'r');
    const Bytes changed(3000, 'c');
    int crashed = 0;
    for (int64_t n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        fs::remove_all(dir.Path("home/journal"));
        WriteFile(path, changed);
        const int exit = RunCrashingAt(n, [&] {
            PreparedRecord stale;
            stale.recorded = true;
            journal::Session session;
            {
                platform::File file = platform::File::OpenUnlocked(path);
                stale.begun = DescribeForJournal(file, path, Direction::Encipher, 3000,
                                                 key->PasswordTag(), nullptr);
            }
            // Same file, same length, the bytes it held when it was recorded.
            stale.record = session.Begin(stale.begun);
            stale.sectorCrcs.resize(6);
            journal::SectorCrcs(recorded.data(), recorded.size(), stale.sectorCrcs.data());
            stale.record.AddWindow(0, recorded.data(), recorded.size(), false);
            stale.mark = stale.record.Flush();
            RecordingFeedback feedback;
            TransformBatchFile(*key, path, kEncipher, feedback, {.prepared = &stale});
        });
        if (exit == 0) {
            break;
        }
        ASSERT_EQ(exit, kCrashed);
        ++crashed;
        bool restored = false;
        for (const auto& result : RecoverInterrupted(*key)) {
            restored = restored || result.restored || result.unchanged;
            if (!result.restored && !result.unchanged && !result.finished) {
                EXPECT_NE(result.problem.find("neither the old nor the new"), std::string::npos)
                    << result.problem;
            }
        }
        // Restored to what the transform found, or complete before the cut (or
        // before its record was retired).
        const Bytes now = ReadWhole(path);
        if (restored || now.size() == changed.size()) {
            EXPECT_TRUE(now == changed) << Difference(now, changed);
        } else {
            Transform(path, Direction::Decipher);
            EXPECT_TRUE(ReadWhole(path) == changed);
        }
    }
    EXPECT_GE(crashed, 4);
}

}  // namespace
}  // namespace quenzel::encipher

namespace quenzel::encipher {
namespace {

// Enciphering it again (under another password, or before recovery) would make
// the file one that recovery can no longer tell old from new in.
TEST_F(CrashRecoveryTest, AFileAwaitingRecoveryIsLeftAloneByOtherCommands) {
    fs::create_directories(dir.Path("tree"));
    const std::string path = dir.Path("tree/half.bin");
    const Bytes plain = RandomBytes(3000, 5);
    CrashHalfWay(path, plain, "secret");
    const Bytes half = ReadWhole(path);

    key::SetKeyFrom(heldKey, "another");
    RecordingFeedback single;
    EXPECT_EQ(TransformFileDetailed(*heldKey, path, kEncipher, single), TransformOutcome::Skipped);
    EXPECT_EQ(single.log,
              std::vector<std::string>{"Skipping " + path +
                                       " because its interrupted enciphering waits for recovery"});
    RecordingFeedback batch;
    const auto summary = ProcessFolder(*heldKey, dir.Path("tree"), kEncipher, batch);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(ReadWhole(path), half);

    key::SetKeyFrom(heldKey, "secret");
    RecoverAll();
    EXPECT_EQ(ReadWhole(path), plain);
}

// Bytes another program appended to the half-done file are not a trailer this
// transform wrote: recovery writes nothing and keeps the record.
TEST_F(CrashRecoveryTest, BytesAppendedByAnotherProgramAreKept) {
    const std::string path = dir.Path("log.txt");
    const Bytes plain = RandomBytes(3000, 6);
    CrashHalfWay(path, plain, "secret");
    std::ofstream(path, std::ios::binary | std::ios::app) << "more";
    const Bytes appended = ReadWhole(path);

    const auto results = RecoverInterrupted(*key);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].restored);
    EXPECT_NE(results[0].problem.find("written by something else"), std::string::npos)
        << results[0].problem;
    EXPECT_EQ(ReadWhole(path), appended);
    EXPECT_TRUE(IsPending(path));
}

}  // namespace
}  // namespace quenzel::encipher
