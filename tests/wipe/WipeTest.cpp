#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

#include "core/Errors.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "random/GlobalRandom.h"
#include "settings/Settings.h"
#include "support/FakeDialogs.h"
#include "support/FaultyIo.h"
#include "support/Holder.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "wipe/WipeCommands.h"
#include "wipe/WipeDirectory.h"
#include "wipe/WipeFile.h"

namespace quenzel::wipe {
namespace {

namespace fs = std::filesystem;
using namespace quenzel::testing;

// One pass as the disk sees it: a run of equal bytes up to length, then a flush.
struct Pass {
    int value;
    int64_t length;  // where the run ends
    bool flushed;
    int64_t start = 0;
    bool operator==(const Pass&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pass& p) {
    return out << "{" << p.value << " " << p.start << ".." << p.length
               << (p.flushed ? " flushed}" : "}");
}

class WipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        random::SeedGlobalRandom();
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        tempEnv.emplace("TMPDIR", temp.Path());
    }
    void TearDown() override {
        io.reset();
        random::FreeGlobalRandom();
    }
    std::string P(const std::string& name) const { return dir.Path(name); }
    FaultyIo& Io() {
        if (!io) {
            io.emplace();
            // A pass ends with the flush of the file wiped; the app folder's
            // files (options.ini) are flushed too, but they are not passes.
            io->Observe([this](const FileIoEvent& e) {
                if (e.kind == FileIoEvent::Sync && afterPass &&
                    e.path.rfind(home.Path() + "/", 0) != 0) {
                    afterPass(e.path, ++passesDone[e.path]);
                }
            });
            io->Observe([this](const FileIoEvent& e) {
                if (e.path != recorded)
                    return;
                if (e.kind == FileIoEvent::Write) {
                    if (passes.empty() || passes.back().flushed ||
                        passes.back().value != e.fillByte || passes.back().length != e.offset) {
                        passes.push_back({e.fillByte, e.offset, false, e.offset});  // a pass starts
                    }
                    passes.back().length += static_cast<int64_t>(e.count);
                } else if (e.kind == FileIoEvent::Sync && !passes.empty() && truncatedTo.empty()) {
                    passes.back().flushed = true;
                } else if (e.kind == FileIoEvent::Truncate) {
                    truncatedTo.push_back(e.offset);
                }
            });
        }
        return *io;
    }
    // Called after every pass with the path and the pass number (from 1,
    // counting on over the passes of bytes the file gained).
    void AfterPass(std::function<void(const std::string& path, int64_t pass)> hook) {
        Io();
        afterPass = std::move(hook);
    }
    std::optional<std::string> StoredSteps() const {
        return settings::Settings::InAppFolder().ReadString("wiper", "file-wipe-steps");
    }
    // The passes and cuts of the file at path from now on.
    void Record(const std::string& path) {
        Io();
        recorded = path;
        passes.clear();
        truncatedTo.clear();
    }

    TempDir dir, home, temp, outside;
    RecordingFeedback feedback;
    std::function<void(const std::string&, int64_t)> afterPass;
    std::map<std::string, int64_t> passesDone;
    std::optional<FaultyIo> io;
    std::string recorded;
    std::vector<Pass> passes;
    std::vector<int64_t> truncatedTo;
    std::optional<ScopedEnv> homeEnv, tempEnv;
};

TEST_F(WipeTest, PassesFollowTheSettingAndEveryPassIsFlushed) {
    struct Case {
        size_t size;
        std::optional<std::string> steps;
        std::vector<int> values;
        int64_t passLength;
        std::string storedAfter;
    };
    const std::vector<Case> cases = {
        {0, std::nullopt, {0x00, 0xFF, 0x00}, 4096, "3"},
        {4095, std::nullopt, {0x00, 0xFF, 0x00}, 4096, "3"},
        {4096, std::nullopt, {0x00, 0xFF, 0x00}, 8192, "3"},
        {10000, std::nullopt, {0x00, 0xFF, 0x00}, 12288, "3"},
        {3000000, std::nullopt, {0x00, 0xFF, 0x00}, 3002368, "3"},
        {100, "0", {0x00}, 4096, "1"},
        {100, "-5", {0x00}, 4096, "1"},
        {100, "abc", {0x00, 0xFF, 0x00}, 4096, "3"},
        {100, "4", {0x00, 0xFF, 0x00, 0xFF}, 4096, "4"},
        {100, "0x2", {0x00, 0xFF}, 4096, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, steps " + c.steps.value_or("missing"));
        fs::remove(home.Path("options.ini"));
        if (c.steps) {
            settings::Settings::InAppFolder().WriteString("wiper", "file-wipe-steps", *c.steps);
        }
        const std::string path = P("victim.bin");
        WriteFile(path, RandomBytes(c.size, 5));
        Record(path);
        EXPECT_TRUE(WipeFile(path));
        std::vector<Pass> expected;
        for (int v : c.values) {
            expected.push_back({v, c.passLength, true});
        }
        EXPECT_EQ(passes, expected);
        EXPECT_EQ(truncatedTo, std::vector<int64_t>{0});
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::is_empty(temp.Path()));  // moved through it and deleted
        EXPECT_EQ(StoredSteps(), c.storedAfter);
    }
}

TEST_F(WipeTest, OnlyRegularFilesAreWipedAndAFailedPassLeavesTheFileInPlace) {
    WriteFile(outside.Path("target"), std::string("outside"));
    fs::create_symlink(outside.Path("target"), P("link"));
    ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
    fs::create_directory(P("folder"));
    for (const std::string name : {"link", "fifo", "folder", "missing"}) {
        SCOPED_TRACE(name);
        try {
            WipeFile(P(name));
            FAIL() << "no error";
        } catch (const core::EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(P(name)), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ReadFile(outside.Path("target")), Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
    EXPECT_TRUE(fs::is_fifo(P("fifo")));
    EXPECT_TRUE(fs::is_directory(P("folder")));

    WriteFile(P("disk-full.bin"), RandomBytes(10000, 2));
    // In the second pass, on a block boundary.
    Io().FailAfterBytes(12288 + 4096, P("disk-full.bin"));
    try {
        WipeFile(P("disk-full.bin"));
        FAIL() << "no error";
    } catch (const core::EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(P("disk-full.bin")), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(P("disk-full.bin")));
    EXPECT_TRUE(fs::is_empty(temp.Path()));
    EXPECT_EQ(StoredSteps(), "3");  // settled before the first overwrite
}

// Another file system (or no usable temporary folder): renamed beside itself, never copied.
TEST_F(WipeTest, WithoutTheTemporaryFolderTheFileIsRenamedInItsOwnFolder) {
    const ScopedEnv noTemp("TMPDIR", P("no-such-folder"));
    fs::create_directory(P("here"));
    WriteFile(P("here/victim"), RandomBytes(100, 3));
    EXPECT_TRUE(WipeFile(P("here/victim")));
    EXPECT_TRUE(fs::is_empty(P("here")));
}

TEST_F(WipeTest, TreeWipeTouchesNothingOutsideAndReportsWhatStays) {
    fs::create_directories(outside.Path("dir"));
    WriteFile(outside.Path("target"), std::string("outside"));
    WriteFile(outside.Path("dir/inner"), std::string("inner"));
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        RecordingFeedback feedback;
        const std::string tree = P("tree" + std::to_string(workers));
        fs::create_directories(tree + "/sub/deeper");
        fs::create_directories(tree + "/keep");
        WriteFile(tree + "/a.txt", RandomBytes(5000, 1));
        WriteFile(tree + "/sub/deeper/b.bin", RandomBytes(70000, 2));
        WriteFile(tree + "/keep/.hidden", std::string("hidden"));
        WriteFile(tree + "/locked.doc", std::string("busy"));
        fs::create_symlink(outside.Path("target"), tree + "/link-file");
        fs::create_directory_symlink(outside.Path("dir"), tree + "/link-dir");
        ASSERT_EQ(mkfifo((tree + "/fifo").c_str(), 0600), 0);

        WipeSummary summary;
        {
            Holder holder(tree + "/locked.doc", true);
            summary = WipeDirectory(tree + "/", feedback, {workers});
        }
        EXPECT_EQ(summary.found, 3);
        EXPECT_EQ(summary.wiped, 2);
        EXPECT_EQ(summary.locked, 1);
        EXPECT_EQ(summary.foldersNotRemoved, 2);  // keep (hidden file) and tree itself

        EXPECT_EQ(ReadFile(outside.Path("target")), Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
        EXPECT_EQ(ReadFile(outside.Path("dir/inner")), Bytes({'i', 'n', 'n', 'e', 'r'}));
        ASSERT_EQ(feedback.log.size(), 1u + 2 * 2 + 1 + 2 + 1);
        EXPECT_EQ(feedback.log.front(), "Found 3 files in " + tree);
        for (const std::string name : {"/a.txt", "/sub/deeper/b.bin"}) {
            const auto start = std::find(feedback.log.begin(), feedback.log.end(),
                                         "Starting wiping of: " + tree + name);
            ASSERT_NE(start, feedback.log.end()) << name;
            EXPECT_EQ(*(start + 1), "Completed wiping of: " + tree + name);
        }
        EXPECT_NE(std::find(feedback.log.begin(), feedback.log.end(),
                            "File is locked: " + tree + "/locked.doc"),
                  feedback.log.end());
        // Deepest first; a folder that keeps anything keeps its name, so what
        // stays is where the user left it.
        const size_t n = feedback.log.size();
        EXPECT_EQ(feedback.log[n - 3], "Directory " + tree + "/keep was not removed");
        EXPECT_EQ(feedback.log[n - 2], "Directory " + tree + " was not removed");
        EXPECT_EQ(feedback.log.back(), "Wipe completed");
        EXPECT_EQ(feedback.counters, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
        // Not "Done": a file and two folders are still there.
        EXPECT_EQ(feedback.statuses,
                  (std::vector<std::string>{"Wiping", "1 file and 2 folders not removed"}));
        EXPECT_EQ(feedback.clears, 1);
        EXPECT_EQ(feedback.totalMax, 3);
        EXPECT_EQ(feedback.totalPos, 3);

        // What stayed: the renamed top folder with the locked file, the links, the
        // FIFO and the folder holding the hidden file.
        const std::string& kept = tree;
        EXPECT_EQ(ReadFile(tree + "/keep/.hidden"), Bytes({'h', 'i', 'd', 'd', 'e', 'n'}));
        EXPECT_EQ(ReadFile(kept + "/locked.doc"), Bytes({'b', 'u', 's', 'y'}));
        EXPECT_TRUE(fs::is_fifo(kept + "/fifo"));
        EXPECT_TRUE(fs::is_symlink(kept + "/link-dir"));
        EXPECT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), 5);
    }
}

// Folders swapped for links to look-alike outside folders, below the top while
// the tree is walked and the top itself between the walk and the removal:
// nothing outside is wiped, renamed or removed.
TEST_F(WipeTest, FoldersSwappedForLinksLeadNowhere) {
    fs::create_directories(outside.Path("deeper/empty"));
    WriteFile(outside.Path("deeper/b.txt"), std::string("outside"));
    fs::create_directories(P("tree/sub/deeper"));
    WriteFile(P("tree/a.txt"), std::string("a"));
    WriteFile(P("tree/sub/deeper/b.txt"), std::string("b"));
    Io().BeforeOpenFolder([&](const std::string& path) {
        if (path == P("tree/sub/deeper")) {
            fs::rename(P("tree/sub"), P("moved"));
            fs::create_directory_symlink(outside.Path(), P("tree/sub"));
        }
    });
    struct SwapTopFeedback : RecordingFeedback {
        std::function<void()> onLast;
        void SetCounterText(const std::string& text) override {
            RecordingFeedback::SetCounterText(text);
            if (text == "2/2")
                onLast();
        }
    } swapping;
    swapping.onLast = [&] {
        fs::rename(P("tree"), P("tree-moved"));
        fs::create_directory_symlink(outside.Path(), P("tree"));
    };
    WipeDirectory(P("tree//"), swapping);
    io.reset();

    EXPECT_EQ(ReadFile(outside.Path("deeper/b.txt")), Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
    EXPECT_TRUE(fs::is_directory(outside.Path("deeper/empty")));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(P("tree-moved/a.txt")));           // the walked tree was wiped
    EXPECT_EQ(ReadFile(P("moved/deeper/b.txt")), Bytes{'b'});  // reached only through the link
    EXPECT_EQ(swapping.log.back(), "Wipe completed");
    EXPECT_EQ(swapping.log[swapping.log.size() - 2], "Directory " + P("tree") + " was not removed");
}

TEST_F(WipeTest, FoldersWithoutFilesAreRemovedEntirely) {
    fs::create_directories(P("empty/a/b"));
    fs::create_directories(P("empty/c"));
    WipeDirectory(P("empty"), feedback);
    EXPECT_EQ(feedback.log,
              (std::vector<std::string>{"There are no files in " + P("empty"), "Wipe completed"}));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// The settings are settled before the first overwrite: when options.ini cannot
// be written, every file is refused untouched, with its name and the reason.
TEST_F(WipeTest, UnwritableSettingsLeaveEveryFileUntouchedAndNameIt) {
    fs::create_directory(home.Path("options.ini"));  // cannot be read or replaced
    fs::create_directories(P("tree"));
    WriteFile(P("tree/one"), RandomBytes(100, 1));
    WriteFile(P("tree/two"), RandomBytes(100, 2));
    WriteFile(P("single"), RandomBytes(100, 3));
    Record(P("single"));
    try {
        WipeFile(P("single"));
        FAIL() << "no error";
    } catch (const core::EFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot wipe \"" + P("single") + "\": ", 0), 0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(home.Path("options.ini")), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(ReadFile(P("single")), RandomBytes(100, 3));

    const auto summary = WipeDirectory(P("tree"), feedback, {2});
    EXPECT_EQ(summary.wiped, 0);
    EXPECT_EQ(summary.failed, 2);
    for (const std::string name : {"one", "two"}) {
        const std::string prefix = "Cannot wipe \"" + P("tree/" + name) + "\": ";
        EXPECT_EQ(
            std::count_if(feedback.log.begin(), feedback.log.end(),
                          [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }),
            1)
            << name;
    }
    EXPECT_EQ(ReadFile(P("tree/one")), RandomBytes(100, 1));
    EXPECT_EQ(ReadFile(P("tree/two")), RandomBytes(100, 2));
    EXPECT_EQ(feedback.log.back(), "Wipe completed");
    EXPECT_EQ(feedback.status, "2 files and 1 folder not removed");
}

TEST_F(WipeTest, CommandsAskFirstAndNoChangesNothing) {
    FakeDialogs dialogs;
    fs::create_directories(P("tree"));
    WriteFile(P("tree/f"), std::string("data"));
    WriteFile(P("single"), std::string("data"));

    dialogs.confirmAnswers = {false};
    RunWipeDirectoryCommand(P("tree"), dialogs, feedback);
    dialogs.pickAnswers = {std::nullopt, P("single")};
    dialogs.confirmAnswers.push_back(false);
    RunWipeFileCommand(dialogs);  // cancelled
    RunWipeFileCommand(dialogs);  // No
    EXPECT_EQ(dialogs.questions, (std::vector<std::string>{"Really wipe " + P("tree") + "?",
                                                           "Really wipe " + P("single") + "?"}));
    EXPECT_EQ(dialogs.pickers[0].filter, "*");
    EXPECT_TRUE(fs::exists(P("tree/f")));
    EXPECT_TRUE(fs::exists(P("single")));
    EXPECT_TRUE(feedback.log.empty());

    dialogs.confirmAnswers = {true, true};
    dialogs.pickAnswers = {P("single")};
    RunWipeFileCommand(dialogs);
    EXPECT_FALSE(fs::exists(P("single")));
    EXPECT_TRUE(feedback.log.empty());  // a single file is wiped silently
    RunWipeDirectoryCommand(P("tree"), dialogs, feedback);
    EXPECT_FALSE(fs::exists(P("tree")));
    EXPECT_EQ(feedback.log.back(), "Wipe completed");
}

// An editor need not lock what it holds open: the look-up of other programs'
// open files refuses it all the same, and nothing is written.
TEST_F(WipeTest, AFileAnotherProgramHoldsOpenIsRefusedAndStaysAsItWas) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "merely open");
        const std::string path = P(locked ? "locked.txt" : "open.txt");
        WriteFile(path, RandomBytes(3000, 4));
        Record(path);
        Holder holder(path, locked);
        try {
            WipeFile(path);
            FAIL() << "no error";
        } catch (const core::EFileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open \"" + path + "\": it is in use by another program");
        }
        FakeDialogs dialogs;
        dialogs.pickAnswers = {path};
        dialogs.confirmAnswers = {true};
        EXPECT_THROW(RunWipeFileCommand(dialogs), core::EFileError);
        EXPECT_EQ(ReadFile(path), RandomBytes(3000, 4));
        EXPECT_TRUE(passes.empty());
        EXPECT_TRUE(truncatedTo.empty());
    }
    EXPECT_FALSE(StoredSteps());
}

// Another program appends between the passes: what it added is overwritten by
// the same passes before the cut; a file that never stops growing is left.
TEST_F(WipeTest, BytesAddedDuringTheWipeGetTheSamePassesOrTheFileStays) {
    struct Case {
        std::string name;
        bool everyPass;  // else once, after the second pass
        bool wiped;
    };
    const std::vector<Case> cases = {{"once", false, true}, {"always", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = P(c.name);
        WriteFile(path, RandomBytes(100, 6));
        Record(path);
        AfterPass([&](const std::string& p, int64_t pass) {
            if (p == path && (c.everyPass || pass == 2)) {
                std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5000, 'x');
            }
        });
        if (c.wiped) {
            EXPECT_TRUE(WipeFile(path));
            EXPECT_FALSE(fs::exists(path));
            // 4096 + 5000 bytes after the second pass: the tail up to 12288 gets three passes.
            EXPECT_EQ(passes, (std::vector<Pass>{{0x00, 4096, true},
                                                 {0xFF, 4096, true},
                                                 {0x00, 4096, true},
                                                 {0x00, 12288, true, 4096},
                                                 {0xFF, 12288, true, 4096},
                                                 {0x00, 12288, true, 4096}}));
            EXPECT_EQ(truncatedTo, std::vector<int64_t>{0});
        } else {
            try {
                WipeFile(path);
                FAIL() << "no error";
            } catch (const core::EFileError& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            EXPECT_TRUE(fs::exists(path));
            EXPECT_TRUE(truncatedTo.empty());  // never cut over bytes not overwritten
        }
        AfterPass(nullptr);
    }
}

// A file system that takes the direct-I/O flag but refuses the writes: the pass
// starts again at 0 through the page cache and covers the whole length.
TEST_F(WipeTest, RefusedDirectWritesRestartThePassCached) {
    {
        const std::string probe = P("probe");
        WriteFile(probe, std::string("p"));
        platform::File file = platform::File::OpenExclusive(probe, platform::Access::ReadWrite);
        if (!file.SetDirectIo(true)) {
            GTEST_SKIP() << "this file system has no direct I/O";
        }
    }
    struct Case {
        size_t size;
        int failingWrite;
        std::vector<Pass> expected;
    };
    const int64_t big = 3 * 1048576 + 10;
    const int64_t bigPass = PassLength(big);
    const std::vector<Case> cases = {
        {10000, 1, {{0x00, 12288, true}, {0xFF, 12288, true}, {0x00, 12288, true}}},
        // The first megabyte went out directly, then the pass begins again.
        {static_cast<size_t>(big),
         2,
         {{0x00, 1048576, false},
          {0x00, bigPass, true},
          {0xFF, bigPass, true},
          {0x00, bigPass, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingWrite);
        const std::string path = P("direct" + std::to_string(c.failingWrite));
        WriteFile(path, RandomBytes(c.size, 8));
        Record(path);
        Io().FailDirectWrite(c.failingWrite);
        EXPECT_TRUE(WipeFile(path));
        EXPECT_EQ(passes, c.expected);
        EXPECT_FALSE(fs::exists(path));
    }
}

// The count is used as given, however large, and a long wipe can be stopped:
// the file then stays where it is.
TEST_F(WipeTest, ALongWipeCanBeStoppedAndTheFileStays) {
    settings::Settings::InAppFolder().WriteString("wiper", "file-wipe-steps", "2147483647");
    const std::string path = P("long");
    WriteFile(path, RandomBytes(100, 9));
    Record(path);
    int64_t lastPass = 0;
    AfterPass([&](const std::string&, int64_t pass) { lastPass = pass; });
    feedback.onPump = [&] {
        if (lastPass >= 5) {
            throw core::EInterrupted();
        }
    };
    WipeSingleFile(path, feedback);
    EXPECT_EQ(passes.size(), 5u);
    EXPECT_EQ(ReadFile(path), Bytes(4096, 0x00));
    EXPECT_TRUE(truncatedTo.empty());
    EXPECT_EQ(feedback.log, std::vector<std::string>{"Stopped wiping of: " + path +
                                                     "; it stays, partly overwritten"});
    EXPECT_EQ(feedback.status, "Stopped");
    EXPECT_EQ(StoredSteps(), "2147483647");
}

// Where a folder can be neither renamed nor removed (root may write anywhere,
// so a seam stands for it), it is reported under the name it still has, and
// the status says what stayed.
TEST_F(WipeTest, AFolderThatCannotBeRenamedOrRemovedIsReported) {
    struct Case {
        std::string name;
        std::string keeps;               // below the tree
        std::vector<std::string> lines;  // what stays, below the tree
        std::string status;
    };
    const std::vector<Case> cases = {
        {"inner", "/sub", {"/sub", ""}, "2 folders not removed"},
        {"top", "", {""}, "1 folder not removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tree = P(c.name);
        fs::create_directories(tree + "/sub");
        fs::create_directories(tree + "/other");
        WriteFile(tree + "/sub/f", std::string("f"));
        Io().KeepFoldersInPlace([&](const std::string& path) { return path == tree + c.keeps; });
        RecordingFeedback feedback;
        const auto summary = WipeDirectory(tree, feedback);
        EXPECT_EQ(summary.foldersNotRemoved, static_cast<int>(c.lines.size()));
        ASSERT_EQ(feedback.log.size(), 3 + c.lines.size() + 1);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(feedback.log[3 + i], "Directory " + tree + c.lines[i] + " was not removed");
        }
        EXPECT_EQ(feedback.log.back(), "Wipe completed");
        EXPECT_EQ(feedback.status, c.status);
        EXPECT_FALSE(fs::exists(tree + "/other"));
    }
}

// Like rm --one-file-system: a disk mounted below the folder is skipped and
// left untouched where it is, and so is every folder on the way to it.
void ExpectMountPointLeftWhereItIs(const std::string& tree, const std::string& point) {
    RecordingFeedback feedback;
    const auto summary = WipeDirectory(tree, feedback, {2});
    EXPECT_EQ(summary.found, 1);
    EXPECT_EQ(summary.wiped, 1);
    EXPECT_EQ(feedback.log, (std::vector<std::string>{
                                "Skipped " + point + ": another file system is mounted there",
                                "Found 1 files in " + tree,
                                "Starting wiping of: " + tree + "/a.txt",
                                "Completed wiping of: " + tree + "/a.txt",
                                "Directory " + point + " was not removed",
                                "Directory " + tree + "/sub was not removed",
                                "Directory " + tree + " was not removed",
                                "Wipe completed",
                            }));
    EXPECT_EQ(feedback.status, "3 folders not removed");
    EXPECT_EQ(ReadFile(point + "/photo.jpg"), Bytes({'p', 'h', 'o', 't', 'o'}));
    EXPECT_FALSE(fs::exists(tree + "/a.txt"));
}

TEST_F(WipeTest, AMountPointBelowIsSkippedAndLeftWhereItIs) {
    const std::string tree = P("tree");
    const std::string point = tree + "/sub/usb";
    fs::create_directories(point);
    WriteFile(tree + "/a.txt", std::string("a"));
    WriteFile(point + "/photo.jpg", std::string("photo"));
    Io().SetMountIds([&](const std::string& path) -> std::optional<uint64_t> {
        return path == point ? std::optional<uint64_t>(42) : std::nullopt;
    });
    ExpectMountPointLeftWhereItIs(tree, point);
}

// Unmounts whatever was mounted, whatever the test's end: a tmpfs of the size
// given, or with source a bind mount of that folder.
class ScopedMount {
  public:
    explicit ScopedMount(const std::string& point, const std::string& size = "1m",
                         const std::string& source = "")
        : point_(point),
          mounted_((source.empty()
                        ? mount("quenzel-test", point.c_str(), "tmpfs", 0, ("size=" + size).c_str())
                        : mount(source.c_str(), point.c_str(), nullptr, MS_BIND, nullptr)) == 0) {}
    ~ScopedMount() {
        if (mounted_) {
            umount2(point_.c_str(), MNT_DETACH);
        }
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::string point_;
    bool mounted_;
};

TEST_F(WipeTest, AMountedFileSystemBelowIsSkippedAndLeftWhereItIs) {
    const std::string tree = P("tree");
    const std::string point = tree + "/sub/usb";
    fs::create_directories(point);
    const ScopedMount mounted(point);
    if (!mounted.Mounted()) {
        GTEST_SKIP() << "tmpfs cannot be mounted here; the mount look-up test stands for it";
    }
    WriteFile(tree + "/a.txt", std::string("a"));
    WriteFile(point + "/photo.jpg", std::string("photo"));
    ExpectMountPointLeftWhereItIs(tree, point);
}

// Only what a file holds is overwritten: a sparse file's holes stay holes, so a
// sparse 1 GiB file wipes on a file system of 16 MiB.
TEST_F(WipeTest, ASparseFileKeepsItsHolesWhileItIsWiped) {
    fs::create_directory(P("small"));
    const ScopedMount small(P("small"), "16m");  // else the temporary folder's file system
    const std::string path = P("small/sparse.img");
    constexpr int64_t kGiB = int64_t{1} << 30;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string data(8192, 'd');
    ASSERT_EQ(pwrite(fd, data.data(), 8192, 0), 8192);
    ASSERT_EQ(pwrite(fd, data.data(), 4096, kGiB / 2), 4096);
    ASSERT_EQ(ftruncate(fd, kGiB), 0);
    close(fd);
    auto allocated = [&] {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? int64_t{st.st_blocks} * 512 : int64_t{-1};
    };
    if (allocated() > 1048576) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    std::vector<FileIoEvent> writes;
    Io().Observe([&](const FileIoEvent& e) {
        if (e.path == path && e.kind == FileIoEvent::Write) {
            writes.push_back(e);
        }
    });
    int64_t most = 0;
    AfterPass([&](const std::string&, int64_t) { most = std::max(most, allocated()); });
    EXPECT_TRUE(WipeFile(path));
    EXPECT_GT(most, 0);
    EXPECT_LE(most, 1048576);
    EXPECT_FALSE(fs::exists(path));
    // Every pass covered the data, the end block included, with 0x00, 0xFF, 0x00.
    for (const int64_t offset : {int64_t{0}, int64_t{4096}, kGiB / 2, kGiB}) {
        std::vector<int> values;
        for (const auto& w : writes) {
            if (w.offset <= offset && offset < w.offset + static_cast<int64_t>(w.count)) {
                values.push_back(w.fillByte);
            }
        }
        EXPECT_EQ(values, (std::vector<int>{0x00, 0xFF, 0x00})) << offset;
    }
}

// Logs like RecordingFeedback and runs onFound once the walk has listed the
// tree, before any file is touched.
struct AfterWalkFeedback : RecordingFeedback {
    std::function<void()> onFound;
    void LogLine(const std::string& text) override {
        RecordingFeedback::LogLine(text);
        if (text.rfind("Found ", 0) == 0 && onFound) {
            onFound();
        }
    }
};

size_t CountLines(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

// A look-alike folder mounted over a folder of the tree once the walk has
// listed it: the files of the same names that the mount shows are never
// touched, and the tree's own stay as they were.
TEST_F(WipeTest, AMountPlacedOverAFolderAfterTheWalkIsNeverWorkedThrough) {
    for (const bool bind : {false, true}) {
        SCOPED_TRACE(bind ? "bind mount" : "mount id seam");
        TempDir lookAlike;
        const std::string tree = P(bind ? "bound" : "seamed");
        fs::create_directories(tree + "/sub");
        WriteFile(tree + "/top.txt", std::string("top"));
        WriteFile(tree + "/sub/x", std::string("x"));
        WriteFile(lookAlike.Path("x"), std::string("outside"));
        std::optional<ScopedMount> mounted;
        bool covered = false;
        AfterWalkFeedback out;
        out.onFound = [&] {
            if (bind) {
                mounted.emplace(tree + "/sub", "", lookAlike.Path());
                covered = mounted->Mounted();
            } else {
                covered = true;
            }
        };
        Io().SetMountIds([&](const std::string& path) -> std::optional<uint64_t> {
            if (!bind && covered && path == tree + "/sub") {
                return 42;
            }
            return std::nullopt;
        });
        const auto summary = WipeDirectory(tree, out, {2});
        if (!covered) {
            GTEST_SKIP() << "no bind mount here; the mount id seam stands for it";
        }
        EXPECT_EQ(summary.wiped, 1);
        EXPECT_EQ(summary.failed, 1);
        // Refused when its folder is opened again (not the folder the walk read) or
        // when its mount is checked, whichever sees it first.
        const auto refusals = std::count_if(out.log.begin(), out.log.end(), [&](const auto& l) {
            return l.rfind("Cannot ", 0) == 0 && l.find(tree + "/sub/x\"") != std::string::npos;
        });
        EXPECT_EQ(refusals, 1) << ::testing::PrintToString(out.log);
        EXPECT_EQ(CountLines(out.log, "Directory " + tree + "/sub was not removed"), 1u);
        EXPECT_EQ(CountLines(out.log, "Directory " + tree + " was not removed"), 1u);
        EXPECT_EQ(out.log.back(), "Wipe completed");
        EXPECT_EQ(ReadFile(lookAlike.Path("x")), Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
        EXPECT_FALSE(fs::exists(tree + "/top.txt"));
        mounted.reset();
        io.reset();
        EXPECT_EQ(ReadFile(tree + "/sub/x"), Bytes{'x'});
    }
}

// Files that change between the walk and their turn, and one that never stops
// growing, are each refused with the file's name and the reason; the rest of
// the tree is wiped and the summary still comes.
TEST_F(WipeTest, FilesChangedDuringTheWipeAreNamedWithTheirReasonAndTheRestGoesOn) {
    const std::string tree = P("tree");
    fs::create_directories(tree + "/sub");
    for (const std::string name : {"gone", "linked", "sub/x", "grow.bin", "stay.txt"}) {
        WriteFile(tree + "/" + name, std::string(100, 'f'));
    }
    WriteFile(outside.Path("target"), std::string("outside"));
    AfterWalkFeedback out;
    out.onFound = [&] {
        fs::remove(tree + "/gone");
        fs::remove(tree + "/linked");
        fs::create_symlink(outside.Path("target"), tree + "/linked");
        fs::rename(tree + "/sub", tree + "/moved");
    };
    AfterPass([&](const std::string& p, int64_t) {
        if (p == tree + "/grow.bin") {
            std::ofstream(p, std::ios::binary | std::ios::app) << std::string(5000, 'x');
        }
    });
    const auto summary = WipeDirectory(tree, out, {2});
    EXPECT_EQ(summary.wiped, 1);
    EXPECT_EQ(summary.failed, 4);
    for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
             {"gone", "it was removed"},
             {"linked", "it is now a link"},
             {"sub/x", "its folder was moved, removed or replaced"}}) {
        EXPECT_EQ(CountLines(out.log, "Cannot wipe \"" + tree + "/" + name + "\": " + reason), 1u)
            << name;
    }
    EXPECT_EQ(std::count_if(out.log.begin(), out.log.end(),
                            [&](const std::string& line) {
                                return line.rfind("Cannot wipe \"" + tree +
                                                      "/grow.bin\": another program keeps "
                                                      "writing to it",
                                                  0) == 0;
                            }),
              1);
    EXPECT_EQ(CountLines(out.log, "Completed wiping of: " + tree + "/stay.txt"), 1u);
    EXPECT_EQ(out.log.back(), "Wipe completed");
    EXPECT_EQ(out.status, "4 files and 2 folders not removed");
    EXPECT_EQ(ReadFile(outside.Path("target")), Bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
    EXPECT_EQ(ReadFile(tree + "/moved/x"), Bytes(100, 'f'));
    EXPECT_TRUE(fs::exists(tree + "/grow.bin"));
}

// Several names of one file in a batch: it is wiped once, under its first name,
// and every name goes with it; no worker meets another's lock. A file with a
// name outside the tree is left as it was.
TEST_F(WipeTest, HardLinkedNamesAreWipedOnceAndAllRemoved) {
    const std::string tree = P("tree");
    fs::create_directories(tree + "/sub");
    WriteFile(tree + "/a", RandomBytes(5000, 1));
    fs::create_hard_link(tree + "/a", tree + "/b");
    fs::create_hard_link(tree + "/a", tree + "/sub/c");
    WriteFile(tree + "/d", RandomBytes(5000, 2));
    int passCount = 0;
    AfterPass([&](const std::string& p, int64_t) {
        if (p != tree + "/d") {
            ++passCount;
        }
    });
    const auto summary = WipeDirectory(tree, feedback, {4});
    EXPECT_EQ(summary.wiped, 2);
    EXPECT_EQ(summary.sameFile, 2);
    EXPECT_EQ(summary.locked + summary.failed + summary.foldersNotRemoved, 0);
    EXPECT_EQ(passCount, 3);
    EXPECT_EQ(
        std::count_if(feedback.log.begin(), feedback.log.end(),
                      [](const std::string& line) { return line.rfind("Skipping ", 0) == 0; }),
        2);
    EXPECT_EQ(feedback.status, "Done");
    EXPECT_FALSE(fs::exists(tree));

    // A name outside the tree would keep the file, emptied: it is refused.
    fs::create_directories(tree);
    WriteFile(outside.Path("e"), RandomBytes(5000, 3));
    fs::create_hard_link(outside.Path("e"), tree + "/e");
    RecordingFeedback again;
    EXPECT_EQ(WipeDirectory(tree, again, {4}).failed, 1);
    EXPECT_EQ(CountLines(again.log, "Cannot wipe \"" + tree +
                                        "/e\": it has other names (hard links) this wipe would "
                                        "not remove"),
              1u);
    EXPECT_EQ(ReadFile(outside.Path("e")), RandomBytes(5000, 3));
    EXPECT_EQ(ReadFile(tree + "/e"), RandomBytes(5000, 3));
}

}  // namespace
}  // namespace quenzel::wipe
