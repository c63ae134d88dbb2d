/*
 * Runs the single-file commands against fake dialogs and recorded feedback. It shows that a
 * missing key ends in a notice before any picker opens, and that a picked path goes on to the
 * transform while a cancelled picker leaves no trace in the log.
 */
#include "encipher/SingleFileCommands.h"

#include <gtest/gtest.h>

#include <optional>

#include "key/Key.h"
#include "support/FakeDialogs.h"
#include "support/RecordingFeedback.h"
#include "support/TempDir.h"

namespace quenzel::encipher {
namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<key::Key> heldKey;

using namespace quenzel::testing;

class SingleFileCommandsTest : public ::testing::Test {
  protected:
    // The key is shared by the tests of this file, and the one without a password relies on
    // finding it empty.
    void TearDown() override { heldKey.reset(); }
    TempDir dir;
    FakeDialogs dialogs;
    RecordingFeedback feedback;
};

TEST_F(SingleFileCommandsTest, WithoutPasswordShowsNoticeAndNoPicker) {
    for (const auto* command : {&kEncipher, &kDecipher, &kCheckEncipher, &kCheckDecipher}) {
        RunSingleFileCommand(*command, heldKey, dialogs, feedback, dir.Path());
    }
    ASSERT_EQ(dialogs.notices.size(), 4u);
    for (const auto& [text, kind] : dialogs.notices) {
        EXPECT_EQ(text, "Please, enter password before operation.");
        EXPECT_EQ(kind, 1);
    }
    EXPECT_TRUE(dialogs.pickers.empty());
    EXPECT_TRUE(feedback.log.empty());
}

TEST_F(SingleFileCommandsTest, PickedFileIsTransformedAndCancelDoesNothing) {
    key::SetKeyFrom(heldKey, "pw");
    const std::string path = dir.Path("doc.txt");
    WriteFile(path, std::string("contents"));

    // Answers are used up in call order: the first picker is cancelled, the next two give the
    // file.
    dialogs.pickAnswers = {std::nullopt, path, path};
    RunSingleFileCommand(kEncipher, heldKey, dialogs, feedback, "/selected");
    EXPECT_TRUE(feedback.log.empty());
    RunSingleFileCommand(kEncipher, heldKey, dialogs, feedback, "/selected");
    // Eight bytes of contents plus a 12-byte trailer make 20.
    EXPECT_EQ(ReadFile(path).size(), 8u + 12u);
    RunSingleFileCommand(kCheckDecipher, heldKey, dialogs, feedback, "/selected");
    EXPECT_EQ(feedback.log.back(), path + " can be deciphered with current password.");

    // The cancelled call counts too, as its picker was opened.
    ASSERT_EQ(dialogs.pickers.size(), 3u);
    EXPECT_EQ(dialogs.pickers[0].filter, "*");
    EXPECT_EQ(dialogs.pickers[1].startFolder, "");           // the picker's default
    EXPECT_EQ(dialogs.pickers[2].startFolder, "/selected");  // check commands: the selected folder
    EXPECT_TRUE(dialogs.notices.empty());
}

}  // namespace
}  // namespace quenzel::encipher
