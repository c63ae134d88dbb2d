#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

class StandardStreamsCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.Path("home"));
        WriteFile(dir.Path("key.txt"), std::string("s3cret"));
        WriteFile(dir.Path("a.txt"), plain);
    }
    // quenzel-cli args with the shell redirections given (">&-", ">/dev/full").
    ProgramResult CliWith(const std::string& redirections, std::vector<std::string> args) {
        args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" " + redirections, QUENZEL_CLI});
        return RunProgram("sh", args, dir.Path());
    }

    static std::string Text(const std::string& path) {
        const Bytes bytes = ReadFile(path);
        return {bytes.begin(), bytes.end()};
    }

    TempDir dir;
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
    const std::string plain = "the plain text, to come back byte for byte\n";
};

// A closed standard stream must not be handed to a file the program opens next,
// or its log lines and prompts would be written into the user's file or journal.
TEST_F(StandardStreamsCliTest, ClosedStreamsNeverReachAFile) {
    for (const std::string closed : {">&-", "2>&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closed);
        EXPECT_EQ(CliWith(closed, {"encipher", "--key-file", "key.txt", "a.txt"}).exitCode, 0);
        EXPECT_NE(Text(dir.Path("a.txt")), plain);
        const auto back = CliWith(closed, {"decipher", "--key-file", "key.txt", "a.txt"});
        EXPECT_EQ(back.exitCode, 0);
        EXPECT_EQ(Text(dir.Path("a.txt")), plain);
    }
}

TEST_F(StandardStreamsCliTest, OutputThatCannotBeWrittenIsAnError) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"genpass"},
          std::vector<std::string>{"check", "--key-file", "key.txt", "a.txt"}}) {
        SCOPED_TRACE(args.front());
        const auto r = CliWith(">/dev/full", args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("quenzel-cli: cannot write the output"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace quenzel::testing
