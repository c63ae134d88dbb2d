#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include <filesystem>

#include "encipher/FolderBatch.h"
#include "encipher/JournalAhead.h"
#include "encipher/Recovery.h"
#include "encipher/Transform.h"
#include "journal/Journal.h"
#include "journal/JournalFormat.h"
#include "key/Key.h"
#include "platform/File.h"
#include "support/KeyedAppFolder.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

namespace fs = std::filesystem;
using namespace quenzel::testing;

class ForeignJournalTest : public KeyedAppFolderTest {
  protected:
    void SetUp() override { UseKey("secret"); }
};

// A journal whose header names a version this program does not know may hold
// the only way back for some file: it is reported and never emptied or reused,
// whatever the commands of unrelated files do.
TEST_F(ForeignJournalTest, AJournalOfAnotherVersionIsLeftUntouched) {
    fs::create_directories(dir.Path("home/journal"));
    journal::BegunFile begun;
    begun.id = 1;
    begun.size = 100;
    begun.path = dir.Path("somewhere");
    std::string bytes = journal::EncodeHeader(42);
    journal::AppendBegun(bytes, 42, begun);
    bytes[8] = 3;  // a version this program does not know
    const std::string path = dir.Path("home/journal/0.qjl");
    WriteFile(path, bytes);

    const std::string other = dir.Path("other.txt");
    WriteFile(other, RandomBytes(3000, 1));
    RecordingFeedback feedback;
    EXPECT_EQ(Transform(other, Direction::Encipher, feedback), TransformOutcome::Transformed);
    EXPECT_EQ(Transform(other, Direction::Decipher, feedback), TransformOutcome::Transformed);
    EXPECT_TRUE(RecoverInterrupted(*heldKey).empty());
    const Bytes kept = ReadFile(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes);
    EXPECT_EQ(DescribeOtherJournals(),
              std::vector<std::string>{"Journal " + path +
                                       " was written by another version of Quenzel; it is left "
                                       "untouched"});
}

// Another Quenzel holds its journal while it works on a file: this process
// leaves that file alone under any password, and says why.
TEST_F(ForeignJournalTest, TheFilesOfAJournalHeldByARunningQuenzelAreRefused) {
    fs::create_directories(dir.Path("w"));
    const std::string busy = dir.Path("w/busy.bin");
    const Bytes content = RandomBytes(5000, 2);
    WriteFile(busy, content);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        journal::Session session;
        journal::BegunFile begun;
        {
            // Closed again: only the journal tells that the file is worked on.
            auto file = platform::File::OpenUnlocked(busy);
            begun = DescribeForJournal(file, busy, Direction::Encipher, 5000, {}, nullptr);
        }
        auto record = session.Begin(begun);
        record.WaitDurable(record.Flush());
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);

    EXPECT_TRUE(FindInterrupted().empty());
    EXPECT_EQ(
        DescribeOtherJournals(),
        std::vector<std::string>{busy + ": another Quenzel is working; its files are not touched"});
    key::SetKeyFrom(heldKey, "another");
    RecordingFeedback feedback;
    EXPECT_EQ(Transform(busy, Direction::Encipher, feedback), TransformOutcome::Skipped);
    EXPECT_EQ(feedback.log, std::vector<std::string>{"Skipping " + busy +
                                                     " because another Quenzel is working on it"});
    RecordingFeedback batch;
    const auto summary = ProcessFolder(*heldKey, dir.Path("w"), kEncipher, batch, {2});
    EXPECT_EQ(summary.transformed, 0);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_TRUE(ReadFile(busy) == content);

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace quenzel::encipher
