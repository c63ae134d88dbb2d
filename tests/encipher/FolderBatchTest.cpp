/*
 * Runs folder batches over real temporary trees, then checks three things: the files on disk, the
 * returned summary and the lines, counters and status texts a recording front end received. A test
 * builds its tree, calls ProcessFolder or RunFolderCommand with the key set before it, and reads
 * the files back. A second temporary folder holds what links and swapped folders lead to, and its
 * contents must come through unchanged. Mount ids, I/O failures and one of the swaps are injected
 * through FaultyIo, kept in an optional so that it ends before the files are checked.
 */
#include "encipher/FolderBatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/Errors.h"
#include "encipher/FolderCommands.h"
#include "key/Key.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "support/FakeDialogs.h"
#include "support/FaultyIo.h"
#include "support/Holder.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<key::Key> heldKey;

namespace fs = std::filesystem;
using namespace quenzel::testing;

class FolderBatchTest : public ::testing::Test {
  protected:
    void SetUp() override { key::SetKeyFrom(heldKey, "batch"); }
    void TearDown() override { heldKey.reset(); }
    std::string P(const std::string& name) const { return dir.Path(name); }

    TempDir dir;
    // Lies beside the processed tree, not below it, so a batch can reach it only by following a
    // link.
    TempDir outside;
    // An app folder of its own: an I/O budget counts every byte the process reads,
    // the journals of tests running beside it included.
    TempDir appFolder;
    // Built from appFolder's path, so it has to stay declared after appFolder.
    ScopedEnv home{"QUENZEL_HOME", appFolder.Path()};
    RecordingFeedback feedback;
};

TEST_F(FolderBatchTest, TreeRoundTripLeavesEverythingElseAlone) {
    const std::string root = P("tree");
    fs::create_directories(root + "/sub/deeper");
    fs::create_directories(root + "/.hidden-folder");
    const std::vector<std::string> regular = {"top.txt", "sub/a.bin", "sub/deeper/b.bin",
                                              "readonly.txt"};
    for (size_t i = 0; i < regular.size(); ++i) {
        // The sizes are 1000, 1777, 2554 and 3331 bytes, so no two files have the same length.
        WriteFile(root + "/" + regular[i], RandomBytes(1000 + i * 777, static_cast<uint32_t>(i)));
    }
    // No owner write bit: the batch has to add one to transform this file, which the mode checks
    // below confirm.
    chmod((root + "/readonly.txt").c_str(), 0444);
    WriteFile(root + "/.hidden-file", std::string("hidden"));
    WriteFile(root + "/.hidden-folder/inside", std::string("inside hidden"));
    WriteFile(outside.Path("target.txt"), std::string("outside target"));
    fs::create_directories(outside.Path("folder"));
    WriteFile(outside.Path("folder/far.txt"), std::string("far away"));
    fs::create_symlink(outside.Path("target.txt"), root + "/link-to-file");
    fs::create_symlink(outside.Path("folder"), root + "/link-to-folder");
    // A blocking open of a FIFO for reading waits for a writer, so a batch that opened it as a
    // file could hang here.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    WriteFile(root + "/locked.doc", std::string("in use"));
    WriteFile(root + "/open.doc", std::string("open elsewhere"));

    std::map<std::string, Bytes> before;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Links are ruled out first because is_regular_file() follows them and would record the
        // target outside under the link's name. Hidden and held files do go into the map, so the
        // last loop of the test covers them too.
        if (entry.is_symlink() || entry.is_fifo())
            continue;
        if (entry.is_regular_file()) {
            before[entry.path().string()] = ReadFile(entry.path().string());
        }
    }
    {
        // Both holders must outlive the enciphering run. They differ in their second argument, yet
        // the batch has to report both files as locked.
        Holder locker(root + "/locked.doc", true);
        Holder opener(root + "/open.doc", false);
        const auto summary = ProcessFolder(*heldKey, root, kEncipher, feedback);
        // Four regular files and the two held ones; the hidden entries, the links and the FIFO are
        // not counted.
        EXPECT_EQ(summary.found, 6);
        EXPECT_EQ(summary.transformed, 4);
        EXPECT_EQ(summary.locked, 2);
    }
    EXPECT_EQ(feedback.clears, 1);
    EXPECT_EQ(feedback.log.front(), "Found 6 files in " + root);
    EXPECT_EQ(feedback.log.back(), "enciphering completed");
    auto logged = [&](const std::string& line) {
        return std::find(feedback.log.begin(), feedback.log.end(), line) != feedback.log.end();
    };
    EXPECT_TRUE(logged("File is locked: " + root + "/locked.doc"));
    EXPECT_TRUE(logged("File is locked: " + root + "/open.doc"));
    for (const auto& name : regular) {
        EXPECT_TRUE(logged("Starting enciphering of: " + root + "/" + name)) << name;
        EXPECT_TRUE(logged("Completed enciphering of: " + root + "/" + name)) << name;
        // Enciphering makes a file 12 bytes longer: top.txt goes from 1000 to 1012.
        EXPECT_EQ(ReadFile(root + "/" + name).size(), before[root + "/" + name].size() + 12);
    }
    struct stat st {};
    ASSERT_EQ(stat((root + "/readonly.txt").c_str(), &st), 0);
    // The file started as 0444, so this bit can only come from the batch, and it stays set
    // afterwards.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(st.st_mode & 0077, 0044u);  // the other bits kept
    // Locked files move the progress on as well: 4 transformed and 2 locked end at 6/6.
    EXPECT_EQ(feedback.counter, "6/6");
    EXPECT_EQ(feedback.totalMax, 6);
    EXPECT_EQ(feedback.totalPos, 6);

    // Outside targets, hidden entries and the FIFO were never touched.
    const std::string target = "outside target";
    EXPECT_EQ(ReadFile(outside.Path("target.txt")), Bytes(target.begin(), target.end()));
    // Comparing the length is enough to notice enciphering, since these 8 bytes would have become
    // 20.
    EXPECT_EQ(ReadFile(outside.Path("folder/far.txt")).size(), 8u);
    EXPECT_EQ(ReadFile(root + "/.hidden-file").size(), 6u);
    EXPECT_EQ(ReadFile(root + "/.hidden-folder/inside").size(), 13u);

    // The two held files and the hidden ones were never enciphered, so deciphering has to leave
    // them as they are, while the four others return to their first bytes.
    ProcessFolder(*heldKey, root, kDecipher, feedback);
    for (const auto& [path, bytes] : before) {
        EXPECT_EQ(ReadFile(path), bytes) << path;
    }
}

TEST_F(FolderBatchTest, EmptyMissingAndLinkedFoldersSayWhyNothingWasFound) {
    fs::create_directories(P("empty"));
    WriteFile(outside.Path("kept"), std::string("outside"));
    fs::create_directory_symlink(outside.Path(), P("link"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {P("empty"), ""},
        {P("missing"), "Cannot read folder " + P("missing") + ": No such file or directory"},
        {P("link"),
         "Cannot read folder " + P("link") + ": it is a symbolic link, which is not followed"},
    };
    // A preset value tells a counter that was never written from one that was set for zero files.
    feedback.counter = "untouched";
    for (const auto& [folder, reason] : cases) {
        // The stale line makes the comparison of the whole log fail unless the batch clears it
        // first.
        feedback.log = {"old line"};
        ProcessFolder(*heldKey, folder, kEncipher, feedback);
        std::vector<std::string> expected = {"There are no files in " + folder,
                                             "enciphering completed"};
        if (!reason.empty()) {
            // The reason comes before the line saying there are no files: an empty folder logs two
            // lines, an unreadable one three.
            expected.insert(expected.begin(), reason);
        }
        EXPECT_EQ(feedback.log, expected);
        EXPECT_EQ(feedback.totalMax, 0);
        EXPECT_EQ(feedback.counter, "untouched");
    }
    EXPECT_EQ(ReadFile(outside.Path("kept")), Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
}

// A disk mounted inside the folder is not part of the batch: it is named in the
// log and its files stay as they are (the mount look-up stands for a real mount).
TEST_F(FolderBatchTest, AMountPointBelowIsSkipped) {
    fs::create_directories(P("tree/usb/deeper"));
    WriteFile(P("tree/a.txt"), std::string("a"));
    WriteFile(P("tree/usb/b.txt"), std::string("b"));
    WriteFile(P("tree/usb/deeper/c.txt"), std::string("c"));
    std::optional<FaultyIo> io(std::in_place);
    // Only tree/usb gets an id. Its subfolder gets none, so c.txt stays plain only if the walk
    // does not go below the mount point at all.
    io->SetMountIds([&](const std::string& path) -> std::optional<uint64_t> {
        return path == P("tree/usb") ? std::optional<uint64_t>(7) : std::nullopt;
    });
    const auto summary = ProcessFolder(*heldKey, P("tree"), kEncipher, feedback);
    io.reset();
    EXPECT_EQ(summary.transformed, 1);
    // Skipped folders are logged during the walk, thus ahead of the total, which is known only
    // when the walk is over.
    EXPECT_EQ(feedback.log.front(),
              "Skipped " + P("tree/usb") + ": another file system is mounted there");
    EXPECT_EQ(feedback.log[1], "Found 1 files in " + P("tree"));
    EXPECT_EQ(ReadFile(P("tree/a.txt")).size(), 13u);
    EXPECT_EQ(ReadFile(P("tree/usb/b.txt")), Bytes{'b'});
    EXPECT_EQ(ReadFile(P("tree/usb/deeper/c.txt")), Bytes{'c'});
}

// A folder swapped for a link to an outside folder that looks the same, once
// while the walk is below it and once between the walk and the files' turn:
// the outside is never touched.
TEST_F(FolderBatchTest, AFolderSwappedForALinkIsNotFollowed) {
    const Bytes secret = RandomBytes(300, 7);
    fs::create_directories(outside.Path("deeper"));
    // The path below the outside folder matches the one below tree/sub, so opening b.txt by its
    // full path after the swap would land on this file.
    WriteFile(outside.Path("deeper/b.txt"), secret);
    auto prepare = [&] {
        // Clears what the round before left behind. remove_all deletes a link itself, not what it
        // points to, so the outside folder survives.
        fs::remove_all(P("tree"));
        fs::create_directories(P("tree/sub/deeper"));
        WriteFile(P("tree/a.txt"), std::string("top"));
        WriteFile(P("tree/sub/deeper/b.txt"), std::string("below"));
    };
    auto swap = [&] {
        // The real folder is moved, not deleted: its b.txt still exists, just no longer under the
        // path that was listed.
        fs::rename(P("tree/sub"), P("tree/moved"));
        fs::create_directory_symlink(outside.Path(), P("tree/sub"));
    };
    const std::string lockedLine =
        "Cannot open \"" + P("tree/sub/deeper/b.txt") + "\": its folder is no longer where it was";
    auto logged = [&](const std::vector<std::string>& log) {
        // rfind with position 0 tests for a prefix, so text following the reason does not matter.
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.rfind(lockedLine, 0) == 0; });
    };

    prepare();
    std::optional<FaultyIo> io(std::in_place);
    io->BeforeOpenFolder([&](const std::string& path) {
        if (path == P("tree/sub/deeper")) {
            swap();
        }
    });
    ProcessFolder(*heldKey, P("tree"), kEncipher, feedback);
    io.reset();
    EXPECT_EQ(ReadFile(outside.Path("deeper/b.txt")), secret);
    EXPECT_TRUE(logged(feedback.log));
    // The refused file does not stop the batch: a.txt, 3 bytes long, is still enciphered to 15.
    EXPECT_EQ(fs::file_size(P("tree/a.txt")), 3u + 12u);

    prepare();
    // The "Found" line is logged after the walk and before the first file is opened, which makes
    // LogLine a hook for exactly that moment. onFound must be set before the batch runs, since
    // calling an empty std::function throws.
    struct SwappingFeedback : RecordingFeedback {
        std::function<void()> onFound;
        void LogLine(const std::string& text) override {
            RecordingFeedback::LogLine(text);
            if (text.rfind("Found ", 0) == 0)
                onFound();
        }
    } swapping;
    swapping.onFound = swap;
    ProcessFolder(*heldKey, P("tree"), kEncipher, swapping);
    EXPECT_EQ(ReadFile(outside.Path("deeper/b.txt")), secret);
    EXPECT_TRUE(logged(swapping.log));

    // The same with a folder of the same file system renamed into its place
    // (as a bind mount placed over it would show): no link to refuse, but not
    // the folder that was read.
    prepare();
    fs::create_directories(P("decoy/deeper"));
    WriteFile(P("decoy/deeper/b.txt"), secret);
    // Drops the refusal of the round before, so that the last check can only find a new one.
    swapping.log.clear();
    swapping.onFound = [&] {
        // The order matters: a folder cannot be renamed onto one that is not empty, so tree/sub
        // has to make way first.
        fs::rename(P("tree/sub"), P("tree/moved"));
        fs::rename(P("decoy"), P("tree/sub"));
    };
    const auto summary = ProcessFolder(*heldKey, P("tree"), kEncipher, swapping);
    // This path now leads to the decoy's file, which must not have been enciphered in place of the
    // listed one.
    EXPECT_EQ(ReadFile(P("tree/sub/deeper/b.txt")), secret);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_TRUE(logged(swapping.log));
}

TEST_F(FolderBatchTest, CheckBatchReportsWithoutCompletedLines) {
    fs::create_directories(P("d"));
    WriteFile(P("d/one"), std::string("1"));
    chmod(P("d/one").c_str(), 0400);
    // A trailing separator is dropped: paths read folder/name.
    ProcessFolder(*heldKey, P("d") + "/", kCheckDecipher, feedback);
    // Comparing the whole log also proves that no "Completed" line was added. The single byte in
    // the file is shorter than the 12 that enciphering adds, so it cannot be an enciphered file.
    EXPECT_EQ(feedback.log, (std::vector<std::string>{
                                "Found 1 files in " + P("d"),
                                "Starting deciphering of: " + P("d/one"),
                                P("d/one") + " is not encrypted or password incorrect.",
                                "deciphering completed",
                            }));
    struct stat st {};
    stat(P("d/one").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0400u);  // a check changes nothing, modes included
}

TEST_F(FolderBatchTest, AFailingFileIsLeftWholeAndTheBatchGoesOn) {
    fs::create_directories(P("d"));
    const Bytes big = RandomBytes(2 << 20, 4);
    WriteFile(P("d/first"), big);
    // The second file listed fails half-way: it stays as it was, the third is done.
    WriteFile(P("d/second"), big);
    WriteFile(P("d/third"), big);
    // A directory listing has no promised order, so the names say nothing about which file comes
    // second. The checks below use the positions in this list instead.
    const auto order = batch::CollectFiles(P("d"));
    ASSERT_EQ(order.size(), 3u);
    // All the I/O of the first file (tag test, read and write, trailer), then half a chunk.
    const int64_t firstFile = 8 + 2 * static_cast<int64_t>(big.size()) + 12;
    std::optional<FaultyIo> io(std::in_place);
    // The first file takes 8 + 2 * 2097152 + 12 = 4194324 bytes. Another 8 + 1572864 put the limit
    // at 5767196, inside the second file, which needs 4 MiB to be read and written in full.
    io->FailAfterBytes(firstFile + 8 + (3 << 20) / 2);
    const auto summary = ProcessFolder(*heldKey, P("d"), kEncipher, feedback);
    // Ended before the checks, so that the test's own reads do not run into the injected limit.
    io.reset();
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.transformed, 2);
    EXPECT_EQ(ReadFile(order[0]).size(), big.size() + 12);
    // The contents are compared, not just the length: a file half overwritten in place could still
    // have its old size.
    EXPECT_EQ(ReadFile(order[1]), big);
    EXPECT_EQ(ReadFile(order[2]).size(), big.size() + 12);
    EXPECT_EQ(std::count(feedback.log.begin(), feedback.log.end(),
                         "Completed enciphering of: " + order[1]),
              0);
    EXPECT_EQ(feedback.log.back(), "enciphering completed");
}

TEST_F(FolderBatchTest, CommandsNeedAPasswordAndSetStatusTexts) {
    fs::create_directories(P("d"));
    WriteFile(P("d/f"), std::string("data"));
    FakeDialogs dialogs;
    RunFolderCommand(kEncipher, heldKey, P("d"), dialogs, feedback);
    EXPECT_EQ(feedback.statuses, (std::vector<std::string>{"Working...", "Done"}));
    RunFolderCommand(kCheckDecipher, heldKey, P("d"), dialogs, feedback);
    // The count is still that of the enciphering run before.
    EXPECT_EQ(feedback.statuses.size(), 2u);  // checks set no status text
    EXPECT_TRUE(dialogs.notices.empty());

    heldKey.reset();
    feedback.log.clear();
    RunFolderCommand(kDecipher, heldKey, P("d"), dialogs, feedback);
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_EQ(dialogs.notices[0].first, "Please, enter password before operation.");
    EXPECT_TRUE(feedback.log.empty());
    // One clear for each of the two runs that had a key. The refused command stops at the notice,
    // before it touches the log.
    EXPECT_EQ(feedback.clears, 2);
}

}  // namespace
}  // namespace quenzel::encipher
