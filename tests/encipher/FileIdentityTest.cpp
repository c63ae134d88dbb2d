#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/ScopeExit.h"
#include "encipher/FileGenerator.h"
#include "encipher/FolderBatch.h"
#include "encipher/Recovery.h"
#include "encipher/Transform.h"
#include "journal/JournalFormat.h"
#include "journal/SectorCrc.h"
#include "key/Key.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "support/CrashingChild.h"
#include "support/KeyedAppFolder.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

namespace fs = std::filesystem;
using namespace quenzel::testing;

// Works in the test's folder, so that relative paths name its files.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) : old_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(old_); }

  private:
    fs::path old_;
};

class FileIdentityTest : public KeyedAppFolderTest {
  protected:
    // Writes the one journal's records again as the previous version of the
    // format had them: no file system id, no top folder.
    void RewriteAsFirstVersion() {
        const std::string journalPath = dir.Path("home/journal/0.qjl");
        const Bytes bytes = ReadFile(journalPath);
        const auto parsed = journal::ParseJournal(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        ASSERT_EQ(parsed.version, journal::kJournalVersion);
        ASSERT_EQ(parsed.records.size(), 1u);
        const auto& record = parsed.records[0];
        // The old bytes the windows' checksums were made of: the key's stream
        // undoes what the transform wrote.
        Bytes old = ReadFile(record.file.path);
        auto generator = MakeFileGenerator(record.file.path, *key);
        Bytes stream(old.size());
        generator.FillBytes(stream.data(), stream.size());
        std::string j = journal::EncodeHeader(parsed.nonce, 1);
        journal::AppendBegun(j, parsed.nonce, record.file, 1);
        for (const auto& window : record.windows) {
            // Each sector as it was: the current one when its checksum says so,
            // else the current one XORed back.
            Bytes was(window.length);
            for (size_t at = 0; at < window.length; at += journal::kSectorSize) {
                const size_t n = std::min<size_t>(journal::kSectorSize, window.length - at);
                const uint8_t* now = old.data() + window.offset + static_cast<int64_t>(at);
                std::copy(now, now + n, was.begin() + static_cast<int64_t>(at));
                if (journal::SectorCrc(now, n) != window.sectorCrcs[at / journal::kSectorSize]) {
                    for (size_t i = 0; i < n; ++i) {
                        was[at + i] ^= stream[window.offset + at + i];
                    }
                }
            }
            journal::AppendWindow(j, parsed.nonce, record.file.id, window.offset, was.data(),
                                  was.size());
        }
        WriteFile(journalPath, Bytes(j.begin(), j.end()));
        const auto reread = journal::ParseJournal(j);
        ASSERT_EQ(reread.version, 1u);
        ASSERT_EQ(reread.records.size(), 1u);
        EXPECT_EQ(reread.records[0].file.fsid, 0u);
        EXPECT_EQ(reread.records[0].file.topFolder, platform::ParentFolderOf(record.file.path));
    }
};

// While a record waits, the file is known by its device and inode: under
// another spelling of its path or another name, no command changes it, and
// recovery under its password finds it renamed and restores it there.
TEST_F(FileIdentityTest, AWaitingFileIsKnownUnderAnySpellingAndAfterARename) {
    fs::create_directories(dir.Path("w"));
    const Bytes plain = RandomBytes(6000, 3);
    CrashHalfWay(dir.Path("w/big"), plain, "first");
    const Bytes half = ReadFile(dir.Path("w/big"));
    const InFolder inFolder(dir.Path());

    key::SetKeyFrom(heldKey, "second");
    for (const std::string spelling : {"./w/big", "w//big", "w/../w/big"}) {
        SCOPED_TRACE(spelling);
        RecordingFeedback feedback;
        EXPECT_EQ(Transform(spelling, Direction::Encipher, feedback), TransformOutcome::Skipped);
        EXPECT_EQ(feedback.log, std::vector<std::string>{"Skipping " + spelling +
                                                         " because its interrupted enciphering "
                                                         "waits for recovery"});
    }
    fs::rename(dir.Path("w/big"), dir.Path("w/big2"));
    RecordingFeedback single;
    EXPECT_EQ(Transform("w/big2", Direction::Encipher, single), TransformOutcome::Skipped);
    RecordingFeedback batch;
    const auto summary = ProcessFolder(*heldKey, "w", kEncipher, batch, {2});
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.transformed, 0);
    EXPECT_TRUE(ReadFile(dir.Path("w/big2")) == half);

    key::SetKeyFrom(heldKey, "first");
    const auto results = RecoverInterrupted(*heldKey);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].restored) << results[0].problem;
    EXPECT_EQ(DescribeRecovery(results[0]), "Restored " + dir.Path("w/big") + " (now " +
                                                dir.Path("w/big2") +
                                                ") as it was before the interrupted enciphering");
    EXPECT_TRUE(ReadFile(dir.Path("w/big2")) == plain);
    EXPECT_TRUE(FindInterrupted().empty());
}

// A new file saved at the recorded path (a new inode, as an editor's save
// leaves) is not the recorded one: it is enciphered like any other. Recovery
// cannot place that record, nor the one of a file removed since: both are kept
// and listed with what to do, until the user drops them by their paths.
TEST_F(FileIdentityTest, AFileReplacedOrRemovedSinceItsRecordIsNotBlockedAndItsRecordIsKept) {
    const std::string replaced = dir.Path("replaced.txt");
    const std::string removed = dir.Path("removed.txt");
    CrashHalfWay(replaced, RandomBytes(4000, 5), "first");
    CrashHalfWay(removed, RandomBytes(4000, 6), "third");  // leaves the first record alone
    // Saved anew before the other goes, so that it cannot get that file's inode.
    const Bytes saved = RandomBytes(4100, 7);
    WriteFile(replaced + ".new", saved);
    fs::rename(replaced + ".new", replaced);
    fs::remove(removed);

    key::SetKeyFrom(heldKey, "second");
    RecordingFeedback feedback;
    EXPECT_EQ(Transform(replaced, Direction::Encipher, feedback), TransformOutcome::Transformed);
    EXPECT_EQ(Transform(replaced, Direction::Decipher, feedback), TransformOutcome::Transformed);
    EXPECT_TRUE(ReadFile(replaced) == saved);
    EXPECT_TRUE(RecoverInterrupted(*heldKey).empty()) << "another password's records were seen";

    for (const char* password : {"first", "third", "first"}) {
        key::SetKeyFrom(heldKey, password);
        const auto results = RecoverInterrupted(*heldKey);
        ASSERT_EQ(results.size(), 1u);
        for (const auto& result : results) {
            EXPECT_TRUE(result.unplaced && !result.retired && !result.restored);
            EXPECT_EQ(DescribeRecovery(result),
                      "Cannot restore " + result.file.path +
                          ": it is not at that path, and no file below " + dir.Path() +
                          " is the one that was being changed; its record is kept. Put the file "
                          "back and recover again, or drop the record with: quenzel-cli recover "
                          "--forget " +
                          result.file.path);
        }
        EXPECT_EQ(FindInterrupted().size(), 2u);
    }
    EXPECT_TRUE(ReadFile(replaced) == saved);
    EXPECT_TRUE(ForgetInterrupted(dir.Path("elsewhere.txt")).empty());
    const InFolder inFolder(dir.Path());
    for (const std::string name : {"replaced.txt", "removed.txt"}) {
        const auto forgotten = ForgetInterrupted(name);  // made absolute
        ASSERT_EQ(forgotten.size(), 1u);
        EXPECT_EQ(forgotten[0].path, dir.Path(name));
    }
    EXPECT_TRUE(FindInterrupted().empty());
    EXPECT_TRUE(ReadFile(replaced) == saved);
}

// Makes plain the file at path and crashes a batch on folder until it leaves
// that file changed with its record live (recorded ahead: the batch's top
// folder is in the record).
void CrashBatchHalfWay(const key::Key& key, const std::string& folder, const std::string& path,
                       const Bytes& plain) {
    for (int64_t n = 1; n < 40; ++n) {
        WriteFile(path, plain);
        const int exit = RunCrashingAt(n, [&] {
            RecordingFeedback feedback;
            ProcessFolder(key, folder, kEncipher, feedback, {1});
        });
        ASSERT_EQ(exit, testing::kCrashExitCode);
        const auto pending = FindInterrupted();
        if (ReadFile(path) != plain && pending.size() == 1 && pending[0].path == path) {
            return;
        }
        RecoverInterrupted(key);
    }
    FAIL() << "no crash point left the file half done";
}

// A transform killed mid-file, then the file moved or its folder renamed: recovery
// finds it by identity below the record's top folder (a single file's own
// folder, or the folder above it when that folder itself is gone; a batch's
// top folder) and restores it under its new name, keyed by its recorded name.
// A copy at the recorded path is taken when its bytes show the transform's
// writing and nothing else. A journal of the previous version still recovers.
TEST_F(FileIdentityTest, AMovedFileOrARenamedFolderIsFoundAndRestored) {
    struct Case {
        const char* name;
        const char* file;  // below the case's folder
        bool batch;        // crashed in a batch on the case's folder, else alone
        bool oldJournal;   // the record rewritten as the previous version wrote it
        const char* move;  // renamed from (below the case's folder), or "copy" to copy it back
        const char* to;    // renamed to
        const char* now;   // where the file is restored
    };
    const Case cases[] = {
        {"into a folder beside it", "w/f", false, false, "w/f", "w/sub/f", "w/sub/f"},
        {"its folder renamed", "w/f", false, false, "w", "w2", "w2/f"},
        {"a batch's folder renamed", "a/b/f", true, false, "a", "x", "x/b/f"},
        {"a batch's file moved", "a/b/f", true, false, "a/b/f", "c/g", "c/g"},
        {"a copy put back at its path", "w/f", false, false, "copy", "", "w/f"},
        {"renamed, in an old journal", "w/f", false, true, "w/f", "w/g", "w/g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string top = dir.Path(c.name);
        const std::string path = top + "/" + c.file;
        fs::create_directories(platform::ParentFolderOf(path));
        fs::create_directories(top + "/w/sub");
        fs::create_directories(top + "/c");
        const Bytes plain = RandomBytes(6000, 9);
        if (c.batch) {
            UseKey("pw");
            CrashBatchHalfWay(*heldKey, top, path, plain);
        } else {
            CrashHalfWay(path, plain, "pw");
        }
        if (c.oldJournal) {
            RewriteAsFirstVersion();
        }
        if (std::string(c.move) == "copy") {
            const Bytes half = ReadFile(path);
            fs::remove(path);
            WriteFile(path, half);
        } else {
            fs::rename(top + "/" + c.move, top + "/" + c.to);
        }
        const std::string now = top + "/" + c.now;

        const auto results = RecoverInterrupted(*key);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].restored) << DescribeRecovery(results[0]);
        EXPECT_EQ(results[0].renamedTo, now == path ? "" : now);
        EXPECT_TRUE(ReadFile(now) == plain);
        EXPECT_TRUE(FindInterrupted().empty());
    }
}

// A shell command's output, its last line break dropped; nothing when it fails.
std::optional<std::string> Shell(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// A disk killed mid-file that comes back under another device number at the
// same mount point (an ext4 image on one loop device, then on another): the
// file is still known by its file system's id and inode. Commands of another
// password leave it alone, and recovery restores it byte for byte.
TEST_F(FileIdentityTest, AFileSystemBackUnderAnotherDeviceNumberIsStillKnown) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "loop devices need root";
    }
    const std::string image = dir.Path("disk.img");
    const std::string mount = dir.Path("mnt");
    fs::create_directories(mount);
    if (!Shell("truncate -s 64M " + image + " && mkfs.ext4 -q " + image)) {
        GTEST_SKIP() << "cannot make an ext4 image";
    }
    const auto first = Shell("losetup -f --show " + image);
    const auto second = first ? Shell("losetup -f --show " + image) : std::nullopt;
    const core::ScopeExit detach([&] {
        Shell("umount " + mount);
        for (const auto& device : {first, second}) {
            if (device) {
                Shell("losetup -d " + *device);
            }
        }
    });
    if (!second || !Shell("mount " + *first + " " + mount)) {
        GTEST_SKIP() << "cannot attach or mount a loop device";
    }
    const std::string path = mount + "/w/disk image.bin";
    fs::create_directories(mount + "/w");
    const Bytes plain = RandomBytes(3 * 1048576 + 100, 12);
    CrashHalfWay(path, plain, "pw");
    const auto waiting = FindInterrupted();
    ASSERT_EQ(waiting.size(), 1u);
    ASSERT_NE(waiting[0].fsid, 0u);

    ASSERT_TRUE(Shell("umount " + mount));
    ASSERT_TRUE(Shell("mount " + *second + " " + mount));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_NE(static_cast<uint64_t>(st.st_dev), waiting[0].device);
    ASSERT_EQ(static_cast<uint64_t>(st.st_ino), waiting[0].inode);
    const Bytes half = ReadFile(path);
    ASSERT_TRUE(half != plain);

    key::SetKeyFrom(heldKey, "other");
    RecordingFeedback feedback;
    EXPECT_EQ(Transform(path, Direction::Encipher, feedback), TransformOutcome::Skipped);
    EXPECT_EQ(feedback.log, std::vector<std::string>{"Skipping " + path +
                                                     " because its interrupted enciphering "
                                                     "waits for recovery"});
    RecordingFeedback batch;
    const auto summary = ProcessFolder(*heldKey, mount + "/w", kEncipher, batch);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_TRUE(ReadFile(path) == half);

    UseKey("pw");
    const auto results = RecoverInterrupted(*key);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(DescribeRecovery(results[0]),
              "Restored " + path + " as it was before the interrupted enciphering");
    EXPECT_TRUE(ReadFile(path) == plain);
    EXPECT_TRUE(FindInterrupted().empty());
}

// Every file has a second name in another folder. A batch on eight workers
// handles each file once, under its first name in list order, and names the
// other as the same file; after four enciphers and four deciphers every file
// is whole, still one file with two names, and nothing was reported locked.
TEST_F(FileIdentityTest, HardLinksAreOneFileInAParallelBatch) {
    const std::string folder = dir.Path("hl");
    fs::create_directories(folder + "/x");
    fs::create_directories(folder + "/y");
    std::vector<Bytes> contents;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "/x/f" + std::to_string(i);
        contents.push_back(RandomBytes(static_cast<size_t>(i) * 97 + 1, static_cast<uint32_t>(i)));
        WriteFile(folder + name, contents.back());
        fs::create_hard_link(folder + name, folder + "/y/f" + std::to_string(i));
    }
    key::SetKeyFrom(heldKey, "links");
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        const Direction direction = run % 2 == 0 ? Direction::Encipher : Direction::Decipher;
        RecordingFeedback feedback;
        const auto summary =
            ProcessFolder(*heldKey, folder, Operation{direction, false}, feedback, {8});
        EXPECT_EQ(summary.locked, 0);
        EXPECT_EQ(summary.crcMismatches, 0);
        EXPECT_EQ(summary.transformed, 100);
        EXPECT_EQ(summary.sameFile, 100);
        EXPECT_EQ(summary.skipped, 0);
        int sameFile = 0;
        for (const auto& line : feedback.log) {
            sameFile += line.find(": the same file as ") != std::string::npos ? 1 : 0;
            EXPECT_EQ(line.find("File is locked"), std::string::npos) << line;
        }
        EXPECT_EQ(sameFile, 100);
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(ReadFile(folder + "/x/f" + std::to_string(i)) ==
                    contents[static_cast<size_t>(i)])
            << i;
        struct stat st {};
        ASSERT_EQ(stat((folder + "/y/f" + std::to_string(i)).c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 2u);
    }
    // The line names both names, the first in list order as the one handled.
    RecordingFeedback check;
    ProcessFolder(*heldKey, folder, kCheckEncipher, check, {8});
    const auto line = std::find_if(check.log.begin(), check.log.end(), [](const auto& l) {
        return l.find(": the same file as ") != std::string::npos;
    });
    ASSERT_NE(line, check.log.end());
    EXPECT_EQ(line->rfind("Skipping " + folder, 0), 0u) << *line;
}

}  // namespace
}  // namespace quenzel::encipher
