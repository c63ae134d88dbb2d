/*
 * Runs the wipe command of the command-line program on small trees and judges it by exit code,
 * printed lines and what is left on disk. One test gives several workers several names of one
 * file. The other rebuilds a work folder for each case and runs the program there as an
 * unprivileged user through setpriv. Its setup order decides who owns what: build as root, hand
 * over some paths, then the case's own preparation, then the run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

namespace fs = std::filesystem;

// Must stay equal to the 65534 written out in the setpriv arguments below, or the files would
// belong to a user other than the one running the program.
constexpr uid_t kNobody = 65534;

// The search resumes one character past each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class WipeCliTest : public ::testing::Test {
  protected:
    ProgramResult Cli(std::vector<std::string> args) {
        return RunProgram(QUENZEL_CLI, args, dir.Path());
    }

    TempDir dir;
    // Declared after dir because its initializer calls dir.Path, and members are built in the
    // order of declaration.
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
};

// Several names of one file with several workers: wiped once, every name gone,
// and never "File is locked" for the program's own lock.
TEST_F(WipeCliTest, HardLinkedNamesWithSeveralWorkers) {
    for (int run = 0; run < 3; ++run) {  // the workers' order varies from run to run
        SCOPED_TRACE(run);
        fs::create_directories(dir.Path("tree/sub"));
        WriteFile(dir.Path("tree/a"), RandomBytes(3000, 1));
        fs::create_hard_link(dir.Path("tree/a"), dir.Path("tree/b"));
        fs::create_hard_link(dir.Path("tree/a"), dir.Path("tree/sub/c"));
        WriteFile(dir.Path("tree/d"), RandomBytes(3000, 2));
        const auto r = Cli({"wipe", "--yes", "--jobs", "4", "tree"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, "File is locked"), 0u) << r.out;
        // tree/a, tree/b and tree/sub/c are one file: one name is wiped and the other two are
        // skipped. With tree/d that makes two completions.
        EXPECT_EQ(Count(r.out, "Skipping tree/"), 2u) << r.out;
        EXPECT_EQ(Count(r.out, "Completed wiping of: "), 2u) << r.out;
        EXPECT_FALSE(fs::exists(dir.Path("tree")));
    }
}

// As an ordinary user: what cannot be taken away afterwards is refused before
// a byte is written, naming the file and the reason, and never "Completed".
TEST_F(WipeCliTest, WhatCannotBeRemovedIsRefusedUntouched) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program as nobody";
    }
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> out;  // lines the output holds
        std::vector<std::string> err;  // parts of the error output
        std::string untouched;
        std::function<void()> prepare;
    };
    fs::permissions(dir.Path(), fs::perms(0755));  // nobody passes through
    const std::string work = dir.Path("work");
    const std::string doc = "tree/ro/doc.txt";
    const std::map<std::string, std::string> contents = {
        {doc, "kept"}, {"tree/free.txt", "free"}, {"tree/sticky/shared.txt", "shared"}};
    // In a folder wipe a refusal is a line of output, the rest is still done and the exit code is
    // 4. A single refused file gives exit code 1 and its reason on the error stream.
    const std::vector<Case> cases = {
        {"folder the user cannot write, in a folder wipe",
         {"wipe", "--yes", "tree"},
         4,
         {"Cannot wipe \"" + doc + "\": its folder cannot be written by this user\n",
          "Cannot wipe \"tree/theirs.txt\": it cannot be opened for writing by this user\n",
          "Completed wiping of: tree/free.txt\n",
          // The folder keeping the refused file keeps its name, and says so.
          "Directory tree/ro was not removed\n", "Directory tree was not removed\n",
          "Wipe completed\n"},
         {},
         doc,
         nullptr},
        {"folder the user cannot write, a single file",
         {"wipe", "--yes", doc},
         1,
         {},
         {"Cannot wipe \"" + doc + "\": its folder cannot be written by this user"},
         doc,
         nullptr},
        {"app folder the user cannot write",
         {"wipe", "--yes", "tree/free.txt"},
         1,
         {},
         {"Cannot wipe \"tree/free.txt\": ", "options.ini"},
         "tree/free.txt",
         [&] { fs::permissions(work + "/home", fs::perms(0500)); }},
        {"another user's file in a sticky folder",
         {"wipe", "--yes", "tree/sticky/shared.txt"},
         1,
         {},
         {"Cannot wipe \"tree/sticky/shared.txt\": its folder lets only the file's owner remove "
          "it"},
         "tree/sticky/shared.txt",
         [&] {
             // Made by root after the handover below, so folder and file stay root's. Mode 0666
             // lets any user write the file, but the sticky bit lets only its owner, the folder's
             // owner or root remove it.
             fs::create_directory(work + "/tree/sticky");
             fs::permissions(work + "/tree/sticky", fs::perms(01777));
             WriteFile(work + "/tree/sticky/shared.txt", std::string("shared"));
             fs::permissions(work + "/tree/sticky/shared.txt", fs::perms(0666));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work);
        fs::create_directories(work + "/tree/ro");
        fs::create_directories(work + "/home");
        WriteFile(work + "/" + doc, std::string("kept"));
        WriteFile(work + "/tree/free.txt", std::string("free"));
        WriteFile(work + "/tree/theirs.txt", std::string("theirs"));  // root's
        // tree/ro is left out, so it stays root's: the user nobody owns doc.txt and may write it,
        // yet cannot remove it from its folder.
        for (const std::string& path :
             std::vector<std::string>{"", "/tree", "/home", "/" + doc, "/tree/free.txt"}) {
            ASSERT_EQ(lchown((work + path).c_str(), kNobody, kNobody), 0) << path;
        }
        if (c.prepare) {
            c.prepare();
        }
        const ScopedEnv nobodysHome("QUENZEL_HOME", work + "/home");
        // Without --clear-groups the program would keep root's supplementary groups, which could
        // grant access that the cases need denied.
        std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                         QUENZEL_CLI};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunProgram("setpriv", args, work);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        for (const auto& line : c.out) {
            EXPECT_EQ(Count(r.out, line), 1u) << line << " in\n" << r.out;
        }
        for (const auto& part : c.err) {
            EXPECT_NE(r.err.find(part), std::string::npos) << part << " in\n" << r.err;
        }
        EXPECT_EQ(Count(r.out, "wiping of: " + c.untouched), 0u) << r.out;  // nor "Starting"
        const auto bytes = ReadFile(work + "/" + c.untouched);
        // at() throws for a path that contents lacks, so the untouched file of a new case needs an
        // entry there.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), contents.at(c.untouched));
    }
}

}  // namespace
}  // namespace quenzel::testing
