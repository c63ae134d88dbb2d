#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <filesystem>

#include "encipher/FolderBatch.h"
#include "encipher/Recovery.h"
#include "encipher/Transform.h"
#include "key/Key.h"
#include "platform/File.h"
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
    const auto summary = ProcessFolder(*heldKey, "w", Direction::Encipher, false, batch, {2});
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
// leaves) is not the recorded one: it is enciphered, and the record of the
// file that is gone is reported once and retired. A record whose file was
// removed goes the same way.
TEST_F(FileIdentityTest, AFileReplacedOrRemovedSinceItsRecordIsNotBlocked) {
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

    auto results = RecoverInterrupted(*heldKey);
    ASSERT_EQ(results.size(), 2u);
    std::sort(results.begin(), results.end(),
              [](const auto& a, const auto& b) { return a.file.path < b.file.path; });
    EXPECT_EQ(DescribeRecovery(results[0]),
              "Cannot restore " + removed + ": it was removed since; its record is retired");
    EXPECT_EQ(DescribeRecovery(results[1]), "Cannot restore " + replaced +
                                                ": it was replaced by another file since; its "
                                                "record is retired");
    EXPECT_TRUE(results[0].retired && results[1].retired);
    EXPECT_TRUE(FindInterrupted().empty());
    EXPECT_TRUE(RecoverInterrupted(*heldKey).empty());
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
        const auto summary = ProcessFolder(*heldKey, folder, direction, false, feedback, {8});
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
    ProcessFolder(*heldKey, folder, Direction::Encipher, true, check, {8});
    const auto line = std::find_if(check.log.begin(), check.log.end(), [](const auto& l) {
        return l.find(": the same file as ") != std::string::npos;
    });
    ASSERT_NE(line, check.log.end());
    EXPECT_EQ(line->rfind("Skipping " + folder, 0), 0u) << *line;
}

}  // namespace
}  // namespace quenzel::encipher
