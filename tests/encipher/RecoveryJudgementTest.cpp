#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/Errors.h"
#include "encipher/FolderBatch.h"
#include "encipher/Recovery.h"
#include "encipher/Transform.h"
#include "key/Key.h"
#include "platform/File.h"
#include "support/CrashingChild.h"
#include "support/FaultyIo.h"
#include "support/KeyedAppFolder.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

namespace fs = std::filesystem;
using namespace quenzel::testing;

constexpr int kCrashed = kCrashExitCode;

class RecoveryJudgementTest : public KeyedAppFolderTest {
  protected:
    void SetUp() override { UseKey("secret"); }

    // The one result of a recovery that must give exactly one.
    RecoveryResult RecoverOne() {
        const auto results = RecoverInterrupted(*key);
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? RecoveryResult{} : results[0];
    }
};

// A deciphering that completed (the file cut to its plaintext) and was killed
// before its record was retired; then the user changed the file: a line
// appended, or a few bytes edited in place. Recovery judges before it writes:
// it says what it found and leaves every byte as the user left it.
TEST_F(RecoveryJudgementTest, AChangedFileAfterACompletedDecipheringIsNotWritten) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        const char* problem;
    };
    const Case cases[] = {
        {"appended",
         [](Bytes& b) {
             b.insert(b.end(), {'n', 'o', 't', 'e', '\n'});
         },
         "its length changed since"},
        {"edited in place", [](Bytes& b) { std::fill(b.begin() + 1500, b.begin() + 1504, 'x'); },
         "neither the old nor the new"},
    };
    const Bytes plain = RandomBytes(5000, 11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(std::string("f-") + c.name);
        // The first crash point after which the file is deciphered and its record live.
        bool leftDone = false;
        for (int64_t n = 1; n < 30 && !leftDone; ++n) {
            WriteFile(path, plain);
            ASSERT_EQ(Transform(path, Direction::Encipher), TransformOutcome::Transformed);
            const int exit = RunCrashingAt(n, [&] { Transform(path, Direction::Decipher); });
            ASSERT_EQ(exit, kCrashed);
            leftDone = ReadFile(path) == plain && IsPending(path);
            if (!leftDone) {
                RecoverInterrupted(*key);
            }
        }
        ASSERT_TRUE(leftDone) << "no crash point left the deciphered file with its record";

        Bytes changed = plain;
        c.change(changed);
        WriteFile(path, changed);
        const auto result = RecoverOne();
        EXPECT_FALSE(result.restored);
        EXPECT_FALSE(result.retired);
        EXPECT_NE(result.problem.find(c.problem), std::string::npos) << result.problem;
        EXPECT_TRUE(ReadFile(path) == changed) << "recovery wrote to a file it did not restore";
        EXPECT_TRUE(IsPending(path));
        // Dropped on purpose: the next case's file is the only one to look at.
        EXPECT_EQ(ForgetInterrupted(path).size(), 1u);
        EXPECT_TRUE(FindInterrupted().empty());
        EXPECT_TRUE(ReadFile(path) == changed);
    }
}

// A batch killed early leaves records made ahead for small files that no
// worker reached. A file changed after that shows nothing of this program's
// writing, and neither would another file given its inode number: it is left
// as it is and its record kept, with how to drop it; once dropped, the file is
// enciphered like any other, as is every other file of the batch.
TEST_F(RecoveryJudgementTest, ARecordMadeAheadForAFileChangedAfterwardsIsKeptUntilDropped) {
    const std::string folder = dir.Path("batch");
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(folder + "/f" + std::to_string(100 + i));
        WriteFile(paths.back(), RandomBytes(900, static_cast<uint32_t>(i)));
    }
    // Crashes until one leaves a record of a file that is still as it was.
    std::string untouched;
    for (int64_t n = 2; n < 40 && untouched.empty(); ++n) {
        const int exit = RunCrashingAt(n, [&] {
            RecordingFeedback feedback;
            ProcessFolder(*heldKey, folder, kEncipher, feedback, {1});
        });
        ASSERT_EQ(exit, kCrashed);
        for (const auto& file : FindInterrupted()) {
            const auto at = std::find(paths.begin(), paths.end(), file.path);
            ASSERT_NE(at, paths.end());
            if (ReadFile(file.path) ==
                RandomBytes(900, static_cast<uint32_t>(at - paths.begin()))) {
                untouched = file.path;
            }
        }
        if (untouched.empty()) {
            RecoverInterrupted(*key);
        }
    }
    ASSERT_FALSE(untouched.empty()) << "no crash left a record made ahead";

    const Bytes edited = RandomBytes(1234, 99);
    WriteFile(untouched, edited);
    const auto results = RecoverInterrupted(*key);
    const auto found = std::find_if(results.begin(), results.end(),
                                    [&](const auto& r) { return r.file.path == untouched; });
    ASSERT_NE(found, results.end());
    EXPECT_FALSE(found->retired || found->restored) << found->problem;
    EXPECT_NE(found->problem.find("its record is kept"), std::string::npos) << found->problem;
    EXPECT_NE(found->problem.find("quenzel-cli recover --forget " + untouched), std::string::npos)
        << found->problem;
    EXPECT_TRUE(ReadFile(untouched) == edited);
    EXPECT_EQ(FindInterrupted().size(), 1u);
    EXPECT_EQ(ForgetInterrupted(untouched).size(), 1u);
    EXPECT_TRUE(FindInterrupted().empty());

    RecordingFeedback feedback;
    const auto summary = ProcessFolder(*heldKey, folder, kEncipher, feedback, {4});
    EXPECT_EQ(summary.transformed + summary.skipped, 40);
    EXPECT_EQ(summary.locked, 0);
    EXPECT_TRUE(HasPasswordTag(untouched, heldKey->PasswordTag()));
    EXPECT_EQ(Transform(untouched, Direction::Decipher), TransformOutcome::Transformed);
    EXPECT_TRUE(ReadFile(untouched) == edited);
}

// The journal's disk refuses a flush in the middle of a batch: the batch fails
// (what every file needs is gone),
// every file is whole, and no record made ahead stays behind to block a file.
TEST_F(RecoveryJudgementTest, AJournalThatCannotBeFlushedLeavesNoRecordBehind) {
    const std::string folder = dir.Path("batch");
    fs::create_directories(folder);
    WriteNumberedFiles(folder, 30, 700);
    std::optional<FaultyIo> io(std::in_place);
    io->FailNextSync(dir.Path("home/journal/0.qjl"));
    RecordingFeedback feedback;
    EXPECT_THROW(ProcessFolder(*heldKey, folder, kEncipher, feedback, {4}), core::EFileError);
    io.reset();
    EXPECT_TRUE(FindInterrupted().empty());
    for (int i = 0; i < 30; ++i) {
        const std::string path = folder + "/f" + std::to_string(i);
        if (HasPasswordTag(path, heldKey->PasswordTag())) {
            EXPECT_EQ(Transform(path, Direction::Decipher), TransformOutcome::Transformed);
        }
        EXPECT_TRUE(ReadFile(path) == RandomBytes(700, static_cast<uint32_t>(i))) << path;
    }
}

}  // namespace
}  // namespace quenzel::encipher
