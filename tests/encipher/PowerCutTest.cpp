/*
 * Cuts the power at one event after another of a piece of work and checks that the files left
 * behind hold the old state or the new one, not a mix. Each test hands AtEveryCut three steps: one
 * that puts the starting files back, the work to cut, and a check of what is left. Transforms,
 * batches and recovery are judged by ExpectBeforeOrAfter, which runs recovery first. Settings and
 * the safe are read straight after the cut, so their writes must hold up without any repair.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "encipher/FolderBatch.h"
#include "encipher/Recovery.h"
#include "encipher/Transform.h"
#include "safe/Safe.h"
#include "settings/Settings.h"
#include "support/FaultyIo.h"
#include "support/KeyedAppFolder.h"
#include "support/PowerCutIo.h"
#include "support/RecordingFeedback.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

namespace fs = std::filesystem;
using namespace quenzel::testing;

// Each cut point is tried under these seeds: each seed writes, drops and tears
// other pages, and keeps another part of the folder operations.
constexpr uint64_t kSeeds = 3;

class PowerCutTest : public KeyedAppFolderTest {
  protected:
    void SetUp() override { UseKey("secret"); }

    // Cuts the power at every event of work in turn, under every seed: prepare
    // sets the files up before each run, check looks at what the cut left.
    void AtEveryCut(const std::function<void()>& prepare, const std::function<void()>& work,
                    const std::function<void()>& check) {
        for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
            // No upper bound: the loop ends when work finishes before its nth event, so the number
            // of events need not be known and may differ from seed to seed.
            for (int64_t n = 1;; ++n) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", cut at event " +
                             std::to_string(n));
                // Emptied before prepare and work, so that nothing kept for one cut can leak into
                // the next.
                fs::remove_all(backups);
                fs::create_directories(backups);
                prepare();
                const int exit = RunCutAt(n, seed, backups, work);
                if (exit == 0) {
                    break;  // work ended before the nth event
                }
                ASSERT_EQ(exit, kCrashExitCode);
                check();
                // An ASSERT inside check returns only from check itself, so the failure is looked
                // for here. Stopping at once keeps the seed and event number in the trace as the
                // first bad cut.
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }

    // Recovers whatever the cut left and expects each file before or after.
    void ExpectBeforeOrAfter(const std::vector<std::pair<std::string, States>>& files) {
        // The list may be empty, when the cut came before a record was made or after it was
        // retired; the contents are still judged below.
        for (const auto& result : RecoverInterrupted(*key)) {
            EXPECT_TRUE(result.restored || result.unchanged || result.finished)
                << DescribeRecovery(result);
        }
        // A record left over would also be met by the next cut's recovery, after prepare has
        // rewritten the file under it.
        EXPECT_TRUE(FindInterrupted().empty());
        for (const auto& [path, states] : files) {
            const Bytes now = ReadFile(path);
            // Compared inside EXPECT_TRUE so that a failure prints the path and not thousands of
            // bytes.
            EXPECT_TRUE(now == states.before || now == states.after) << path;
        }
    }

    std::string backups = dir.Path("backups");
};

TEST_F(PowerCutTest, ACutTransformIsRecoveredToBeforeOrAfter) {
    struct Case {
        size_t size;
        Direction direction;
    };
    // With pages of 4096 bytes, 3000 bytes fit in one page while 70000 spread over 18, so the
    // larger file can be left with some pages written and others not.
    for (const Case c : {Case{3000, Direction::Encipher}, Case{3000, Direction::Decipher},
                         Case{70000, Direction::Encipher}, Case{70000, Direction::Decipher}}) {
        SCOPED_TRACE(std::to_string(c.size) + (c.direction == Direction::Encipher
                                                   ? " bytes enciphered"
                                                   : " bytes deciphered"));
        const std::string path = dir.Path("file.bin");
        const States states = Prepare(path, RandomBytes(c.size, 3), c.direction);
        AtEveryCut([&] { WriteFile(path, states.before); }, [&] { Transform(path, c.direction); },
                   [&] {
                       ExpectBeforeOrAfter({{path, states}});
                   });
    }
}

TEST_F(PowerCutTest, ACutFolderBatchLeavesEveryFileBeforeOrAfter) {
    const std::string tree = dir.Path("tree");
    fs::create_directories(tree + "/sub");
    std::vector<std::pair<std::string, States>> files;
    // The empty file has no contents to encipher, so the batch also meets a file that only gains
    // its trailer. Seeding by size + 1 gives the other two different bytes.
    for (const auto& [name, size] :
         std::vector<std::pair<std::string, size_t>>{{"a", 100}, {"sub/b", 9000}, {"sub/c", 0}}) {
        const std::string path = tree + "/" + name;
        files.emplace_back(path, Prepare(path, RandomBytes(size, size + 1), Direction::Encipher));
    }
    AtEveryCut(
        [&] {
            // All the files are put back, since a cut batch may have finished some and not reached
            // others.
            for (const auto& [path, states] : files) {
                WriteFile(path, states.before);
            }
        },
        [&] {
            RecordingFeedback feedback;
            ProcessFolder(*heldKey, tree, kEncipher, feedback);
        },
        [&] { ExpectBeforeOrAfter(files); });
}

// Recovery itself cut short: the next recovery still restores the file.
TEST_F(PowerCutTest, ACutRecoveryIsFinishedByTheNext) {
    const std::string path = dir.Path("file.bin");
    const Bytes plain = RandomBytes(20000, 5);
    // Leaves the file half transformed with its record in the journal, under the same password
    // that SetUp uses, so that the recovery can read it.
    CrashHalfWay(path, plain, "secret");
    const Bytes halfWay = ReadFile(path);
    const std::string journals = dir.Path("home/journal");
    const std::string saved = dir.Path("saved-journal");
    // Copied before any recovery runs, because a recovery that succeeds retires the record and the
    // next cut needs it again.
    fs::copy(journals, saved, fs::copy_options::recursive);
    AtEveryCut(
        [&] {
            WriteFile(path, halfWay);
            // Without the removal the copy would meet journal files already there and throw, as
            // recursive alone does not allow overwriting.
            fs::remove_all(journals);
            fs::copy(saved, journals, fs::copy_options::recursive);
        },
        [&] { RecoverInterrupted(*key); },
        [&] {
            // Both accepted states are the plaintext, so a file still half way fails.
            // ExpectBeforeOrAfter runs the second recovery itself.
            ExpectBeforeOrAfter({{path, {plain, plain}}});
        });
}

TEST_F(PowerCutTest, ACutSettingsWriteLeavesTheOldOrTheNewFile) {
    const std::string ini = dir.Path("options.ini");
    const std::string text = "; kept\n[wiper]\nfile-wipe-steps=3\n";
    const Bytes old(text.begin(), text.end());
    auto write = [&] { settings::Settings(ini).WriteString("wiper", "file-wipe-steps", "7"); };
    WriteFile(ini, old);
    // One write without a cut gives the new state to compare with.
    write();
    const States states{old, ReadFile(ini)};
    // If the write changed nothing, the check would pass whatever the cut did.
    ASSERT_NE(states.before, states.after);
    AtEveryCut([&] { WriteFile(ini, old); }, write,
               [&] {
                   const Bytes now = ReadFile(ini);
                   EXPECT_TRUE(now == states.before || now == states.after);
               });
}

TEST_F(PowerCutTest, ACutSafeSaveLeavesTheOldOrTheNewSafe) {
    const std::string pak = dir.Path("safe.pak");
    RecordingFeedback feedback;
    // Adds rows to the safe on disk, or starts one when there is no file yet, as in the first
    // call.
    auto addAndSave = [&](const std::string& csvRows) {
        safe::Safe held(pak);
        if (fs::exists(pak)) {
            held.Load(*heldKey, feedback);
        }
        held.Import("name,url,username,password\n" + csvRows, 0);
        held.Save(*heldKey, feedback);
    };
    addAndSave("Mail,https://mail.example,alice,first\n");
    const Bytes old = ReadFile(pak);
    // A save draws fresh random bytes: the new safe is told by what it holds.
    AtEveryCut([&] { WriteFile(pak, old); },
               [&] { addAndSave("Bank,https://bank.example,bob,second\n"); },
               [&] {
                   // The old bytes are a full answer: the cut came before the new safe took their
                   // place.
                   if (ReadFile(pak) == old) {
                       return;
                   }
                   safe::Safe now(pak);
                   ASSERT_NO_THROW(now.Load(*heldKey, feedback));
                   // Mail comes from the safe loaded before the save and Bank from the import, so
                   // a new safe must hold both.
                   EXPECT_EQ(now.SortedTitles(), (std::vector<std::string>{"Bank", "Mail"}));
               });
}

}  // namespace
}  // namespace quenzel::encipher
