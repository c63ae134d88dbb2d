/*
 * Tests the simulated power cut itself by running the same file operations under 20 seeds and
 * reading what is left on disk. Each round writes and flushes one page, writes three more without
 * flushing, renames the file and is then cut. The fates of pages and renames are gathered across
 * rounds, since a single seed need not show them all.
 */
#include <fcntl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/File.h"
#include "platform/Folder.h"
#include "support/FaultyIo.h"
#include "support/PowerCutIo.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPage = PowerCutIo::kPageSize;
constexpr size_t kSector = PowerCutIo::kSectorSize;

// The simulated cut is what gives the power-cut tables their worth: across
// seeds, unflushed pages are kept, dropped and torn (whole sectors only), a
// flushed page always stays, and an unflushed rename is kept or undone.
TEST(PowerCutIo, UnflushedPagesAreKeptDroppedOrTornAndFlushedOnesStay) {
    TempDir dir;
    const std::string path = dir.Path("f");
    const std::string moved = dir.Path("g");
    std::set<std::string> pageFates;
    std::set<bool> renamesKept;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // The last round may have left the file under the new name, and RenameWithoutReplacing
        // would then fail.
        fs::remove(moved);
        WriteFile(path, Bytes(4 * kPage, 'o'));
        fs::remove_all(dir.Path("backups"));
        fs::create_directories(dir.Path("backups"));
        WriteFile(dir.Path("other"), Bytes{'x'});
        // The cut falls on the fifth counted operation: write, sync, write, rename, write. Opening
        // and closing are not counted, so adding a write, sync or rename before the last one means
        // changing this number.
        const int exit = RunCutAt(5, seed, dir.Path("backups"), [&] {
            auto file = platform::File::OpenExclusive(path, platform::Access::ReadWrite);
            const Bytes fresh(4 * kPage, 'n');
            file.WriteAt(fresh.data(), kPage, 0);  // 1, flushed by 2
            file.Sync();
            file.WriteAt(fresh.data(), 3 * kPage, kPage);  // 3
            file.Close();
            platform::RenameWithoutReplacing(AT_FDCWD, path, AT_FDCWD, moved);  // 4
            // This write exists to be the operation that is cut, so that the rename before it has
            // already been carried out.
            auto other =
                platform::File::OpenExclusive(dir.Path("other"), platform::Access::ReadWrite);
            other.WriteAt(fresh.data(), 1, 0);  // the cut
        });
        ASSERT_EQ(exit, kCrashExitCode);
        const bool renameKept = fs::exists(moved);
        // Exactly one of the two names must exist: the file is neither lost nor present twice.
        EXPECT_NE(renameKept, fs::exists(path));
        renamesKept.insert(renameKept);
        const Bytes left = ReadFile(renameKept ? moved : path);
        ASSERT_EQ(left.size(), 4 * kPage);
        EXPECT_EQ(Bytes(left.begin(), left.begin() + kPage), Bytes(kPage, 'n'));
        for (size_t page = 1; page < 4; ++page) {
            std::string fate;
            for (size_t sector = 0; sector < kPage / kSector; ++sector) {
                const auto* at = left.data() + page * kPage + sector * kSector;
                // Old and new data are each one repeated letter, so a sector mixing both would
                // differ from its own first byte.
                ASSERT_TRUE(Bytes(at, at + kSector) == Bytes(kSector, at[0]))
                    << "a sector torn inside";
                // One letter per sector: all "n" means the page was kept, all "o" that it was
                // dropped, and a mix that it was torn.
                fate += static_cast<char>(at[0]);
            }
            const bool allNew = fate.find('o') == std::string::npos;
            const bool allOld = fate.find('n') == std::string::npos;
            pageFates.insert(allNew ? "kept" : allOld ? "dropped" : "torn");
        }
    }
    EXPECT_EQ(pageFates, (std::set<std::string>{"dropped", "kept", "torn"}));
    EXPECT_EQ(renamesKept, (std::set<bool>{false, true}));
}

}  // namespace
}  // namespace quenzel::testing
