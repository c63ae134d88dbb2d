/*
 * Runs Session and FileRecord against real journal files and reads those files back with
 * ParseJournal, while the session is open and after it has ended. A record is begun, given
 * windows, waited for until durable, and then retired. Once the session is gone, a journal whose
 * records are all retired is empty, and one with an unretired record is offered through
 * ForEachIdleJournal. Scopes matter in these tests, because the end of the block is what ends the
 * session.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "journal/IdleJournal.h"
#include "journal/Journal.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::journal {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// GoogleTest builds a new fixture for each test, so each has its own temporary home and its first
// journal is 0.qjl.
class JournalWriterTest : public ::testing::Test {
  protected:
    std::string Read(const std::string& name) {
        std::ifstream in(JournalFolder() + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Sets only size and path and leaves the id at its default. Nothing is created at the path, as
    // only the journal is under test.
    BegunFile File(const std::string& name, int64_t size) {
        BegunFile file;
        file.size = size;
        file.path = home.Path() + "/" + name;
        return file;
    }
    // Lists the files recovery would have to deal with: the pending records of journals that no
    // live session holds.
    std::vector<std::string> IdlePaths() {
        std::vector<std::string> found;
        ForEachIdleJournal([&](IdleJournal& idle) {
            for (const auto* record : idle.Pending()) {
                found.push_back(record->file.path);
            }
        });
        return found;
    }

    // home has to be declared before env, whose initializer uses its path. Destruction runs the
    // other way, so the variable is released before the folder.
    TempDir home;
    ScopedEnv env{"QUENZEL_HOME", home.Path()};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(3000, 0x5A);
};

TEST_F(JournalWriterTest, ARecordIsOnDiskBeforeWaitReturnsAndGoesWhenRetired) {
    {
        Session session;
        FileRecord record = session.Begin(File("a", 3000));
        // AddWindow returns what WaitDurable has to wait for. Without the wait, the read below
        // could come before the entry is in the file.
        record.WaitDurable(record.AddWindow(0, bytes.data(), 3000));
        const auto parsed = ParseJournal(Read("0.qjl"));
        ASSERT_EQ(parsed.records.size(), 1u);
        EXPECT_FALSE(parsed.records[0].retired);
        ASSERT_EQ(parsed.records[0].windows.size(), 1u);
        // 3000 bytes are five full sectors of 512 and a short one of 440.
        EXPECT_EQ(parsed.records[0].windows[0].sectorCrcs.size(), 6u);
        // Held by this process: not one for recovery to act on.
        EXPECT_TRUE(IdlePaths().empty());
        record.Retire();
    }
    // The journal is emptied, not deleted: file_size would throw if it were gone.
    EXPECT_EQ(std::filesystem::file_size(JournalFolder() + "0.qjl"), 0u);
    // Only the owner may enter the folder; the mask leaves out bits beyond the ordinary
    // permissions.
    EXPECT_EQ(std::filesystem::status(JournalFolder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(JournalWriterTest, AnUnretiredRecordIsKeptForRecoveryAndNeverReused) {
    {
        // The record is left unretired on purpose, as after a run that was cut short.
        Session session;
        FileRecord record = session.Begin(File("cut-short", 3000));
        record.WaitDurable(record.AddWindow(0, bytes.data(), 3000));
    }
    EXPECT_EQ(IdlePaths(), std::vector<std::string>{home.Path() + "/cut-short"});
    {
        Session session;
        FileRecord record = session.Begin(File("next", 10));
        // No window was added, so Flush supplies what to wait for and the begun entry alone
        // becomes durable.
        record.WaitDurable(record.Flush());
        // The kept journal is left alone; this one goes to another file.
        EXPECT_EQ(ParseJournal(Read("1.qjl")).records.size(), 1u);
        EXPECT_EQ(IdlePaths(), std::vector<std::string>{home.Path() + "/cut-short"});
        record.Retire();
    }
    // Settles the kept record as recovery would, by its id, after which the first journal is
    // emptied as well.
    ForEachIdleJournal([](IdleJournal& idle) {
        for (const auto* record : idle.Pending()) {
            idle.Retire(record->file.id);
        }
    });
    EXPECT_TRUE(IdlePaths().empty());
    EXPECT_EQ(std::filesystem::file_size(JournalFolder() + "0.qjl"), 0u);
}

// Workers of a batch share the journal: every record is durable when its wait
// returns, and the journal is empty once all are retired.
TEST_F(JournalWriterTest, WorkersShareOneJournal) {
    constexpr int kWorkers = 8;
    constexpr int kFilesEach = 25;
    {
        Session session;
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            // w is copied because the loop goes on changing it; session and bytes are shared by
            // reference and outlive the threads, which are joined below.
            workers.emplace_back([&, w] {
                for (int f = 0; f < kFilesEach; ++f) {
                    FileRecord record =
                        session.Begin(File(std::to_string(w) + "-" + std::to_string(f), 3000));
                    record.WaitDurable(record.AddWindow(0, bytes.data(), 3000));
                    record.Retire();
                }
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
        // Retirements wait for the next flush; all files were begun.
        EXPECT_GE(ParseJournal(Read("0.qjl")).records.size(),
                  static_cast<size_t>(kWorkers * kFilesEach - kWorkers));
    }
    EXPECT_EQ(std::filesystem::file_size(JournalFolder() + "0.qjl"), 0u);
}

}  // namespace
}  // namespace quenzel::journal
