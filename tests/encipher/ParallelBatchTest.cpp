#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/Errors.h"
#include "encipher/FolderBatch.h"
#include "key/Key.h"
#include "platform/File.h"
#include "support/FaultyIo.h"
#include "support/Holder.h"
#include "support/RecordingFeedback.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<key::Key> heldKey;

namespace fs = std::filesystem;
using namespace quenzel::testing;

constexpr size_t MiB = 1048576;
using Snapshot = std::map<std::string, Bytes>;

// Batches on several workers against the same batch on one, in one tree whose
// files are put back between runs, so the list order stays the same.
class ParallelBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        key::SetKeyFrom(heldKey, "parallel");
        fs::create_directories(root + "/sub/deeper");
    }
    void TearDown() override { heldKey.reset(); }

    // Files of the sizes given, in list order (a large one every third place).
    void MakeFiles(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const char* folder = i % 4 == 0 ? "/sub/deeper/" : i % 2 == 0 ? "/sub/" : "/";
            WriteFile(root + folder + "f" + std::to_string(i), Bytes{});
        }
        order = batch::CollectFiles(root);
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t size = i % 3 == 1 ? 3 * MiB + 5 : i * 997 + (i == 4 ? MiB : 0);
            WriteFile(order[i], RandomBytes(size, static_cast<uint32_t>(i)));
        }
    }
    Snapshot Take() const {
        Snapshot s;
        for (const auto& path : order)
            s[path] = ReadFile(path);
        return s;
    }
    static void Restore(const Snapshot& s) {
        for (const auto& [path, bytes] : s)
            WriteFile(path, bytes);
    }
    static bool Logged(const RecordingFeedback& f, const std::string& line) {
        return std::find(f.log.begin(), f.log.end(), line) != f.log.end();
    }
    // The log tells the truth: a file reported completed is whole and enciphered,
    // any other is as it was.
    void ExpectEachFileUntouchedOrComplete(const RecordingFeedback& f, const Snapshot& plain,
                                           const Snapshot& enciphered) const {
        for (const auto& path : order) {
            const bool completed = Logged(f, "Completed enciphering of: " + path);
            EXPECT_EQ(ReadFile(path), completed ? enciphered.at(path) : plain.at(path)) << path;
        }
    }

    TempDir dir;
    const std::string root = dir.Path("tree");
    std::vector<std::string> order;
};

TEST_F(ParallelBatchTest, ReportsAndBytesAreThoseOfOneWorker) {
    MakeFiles(14);
    // An enciphered file (skipped when enciphering) and two that others hold.
    WriteFile(root + "/already", std::string("enciphered before the batch"));
    RecordingFeedback ignored;
    ASSERT_EQ(TransformBatchFile(*heldKey, root + "/already", kEncipher, ignored),
              TransformOutcome::Transformed);
    WriteFile(root + "/locked", std::string("held"));
    WriteFile(root + "/open", std::string("open elsewhere"));
    order = batch::CollectFiles(root);
    Holder locker(root + "/locked", true);
    Holder opener(root + "/open", false);
    const Snapshot plain = Take();

    struct Case {
        Direction direction;
        bool checkOnly;
    };
    for (const Case c : {Case{Direction::Encipher, true}, Case{Direction::Encipher, false},
                         Case{Direction::Decipher, true}, Case{Direction::Decipher, false}}) {
        SCOPED_TRACE(std::string(c.direction == Direction::Encipher ? "encipher" : "decipher") +
                     (c.checkOnly ? " check" : ""));
        const Snapshot before = Take();
        RecordingFeedback one;
        const auto oneSummary = ProcessFolder(*heldKey, root, {c.direction, c.checkOnly}, one, {1});
        const Snapshot afterOne = Take();
        Restore(before);
        RecordingFeedback many;
        const auto manySummary =
            ProcessFolder(*heldKey, root, {c.direction, c.checkOnly}, many, {3});
        EXPECT_EQ(many.trace, one.trace);
        EXPECT_TRUE(Take() == afterOne);
        EXPECT_EQ(manySummary.transformed, oneSummary.transformed);
        EXPECT_EQ(manySummary.skipped, oneSummary.skipped);
        EXPECT_EQ(manySummary.locked, 2);
        EXPECT_FALSE(manySummary.stopped);
    }
    // Enciphered and deciphered back; the file enciphered before is now plain.
    Snapshot back = plain;
    const std::string already = "enciphered before the batch";
    back[root + "/already"] = Bytes(already.begin(), already.end());
    EXPECT_TRUE(Take() == back);
}

TEST_F(ParallelBatchTest, FailureInOneFileLeavesItWholeAndTheRestDone) {
    MakeFiles(16);
    const Snapshot plain = Take();
    RecordingFeedback reference;
    ProcessFolder(*heldKey, root, kEncipher, reference, {1});
    Snapshot expected = Take();
    Restore(plain);

    // A large file in the middle fails in its second chunk.
    const std::string failing = order[7];
    ASSERT_EQ(plain.at(failing).size(), 3 * MiB + 5);
    expected[failing] = plain.at(failing);
    std::optional<testing::FaultyIo> io(std::in_place);
    io->FailAfterBytes(8 + 2 * MiB + 100, failing);
    RecordingFeedback feedback;
    const auto summary = ProcessFolder(*heldKey, root, kEncipher, feedback, {4});
    io.reset();
    EXPECT_EQ(summary.failed, 1);
    EXPECT_TRUE(Take() == expected);
    // The one-worker log, with the failing file's error in place of its completion.
    auto log = reference.log;
    const auto completed =
        std::find(log.begin(), log.end(), "Completed enciphering of: " + failing);
    ASSERT_NE(completed, log.end());
    const auto error =
        std::find_if(feedback.log.begin(), feedback.log.end(), [&](const auto& line) {
            return line.rfind("Cannot ", 0) == 0 && line.find(failing) != std::string::npos;
        });
    ASSERT_NE(error, feedback.log.end()) << ::testing::PrintToString(feedback.log);
    EXPECT_NE(error->find("Input/output error"), std::string::npos) << *error;
    *completed = *error;
    EXPECT_EQ(feedback.log, log);
}

TEST_F(ParallelBatchTest, StopInTheMiddleFinishesOrRestoresTheFilesInFlight) {
    MakeFiles(16);
    const Snapshot plain = Take();
    RecordingFeedback reference;
    ProcessFolder(*heldKey, root, kEncipher, reference, {1});
    const Snapshot enciphered = Take();

    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        Restore(plain);
        RecordingFeedback feedback;
        // The front end's Pump asks to stop in the middle of the first large file.
        feedback.onPump = [&] {
            if (feedback.pumps == 4)
                throw core::EInterrupted();
        };
        const auto summary = ProcessFolder(*heldKey, root, kEncipher, feedback, {workers});
        EXPECT_TRUE(summary.stopped);
        ASSERT_FALSE(feedback.log.empty());
        EXPECT_EQ(feedback.log.back(), "enciphering stopped");
        ExpectEachFileUntouchedOrComplete(feedback, plain, enciphered);
        if (workers == 1) {
            EXPECT_EQ(ReadFile(order.back()), plain.at(order.back()));
            // One worker: what was reported is the start of the full run's log,
            // then how many files were finished.
            const auto completed = std::count_if(
                feedback.log.begin(), feedback.log.end(),
                [](const std::string& line) { return line.rfind("Completed ", 0) == 0; });
            EXPECT_EQ(feedback.log.end()[-2],
                      batch::StoppedCountLine(static_cast<int>(completed),
                                              static_cast<int>(order.size())));
            const std::vector<std::string> before(feedback.log.begin(), feedback.log.end() - 2);
            EXPECT_EQ(before,
                      std::vector<std::string>(
                          reference.log.begin(),
                          reference.log.begin() + static_cast<std::ptrdiff_t>(before.size())));
        }
    }
}

}  // namespace
}  // namespace quenzel::encipher
