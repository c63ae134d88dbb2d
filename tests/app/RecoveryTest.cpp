#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/PasswordDialogAnswer.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "core/NullFeedback.h"
#include "encipher/Recovery.h"
#include "encipher/Transform.h"
#include "key/Key.h"
#include "platform/File.h"
#include "random/GlobalRandom.h"
#include "support/FakeDialogs.h"
#include "support/FaultyIo.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// Over two chunks, so that the crash leaves the first one enciphered and the rest plain.
const Bytes& Original() {
    static const Bytes bytes = RandomBytes(2 * encipher::kChunkSize + 123, 7);
    return bytes;
}

class RecoveryTest : public ::testing::Test {
  protected:
    void TearDown() override { random::FreeGlobalRandom(); }

    // Enciphers the file in a child process that ends as if killed once the
    // first chunk is on disk, and returns the file as that left it.
    Bytes Interrupt(const std::string& name, const std::string& password) {
        const std::string path = dir.Path(name);
        WriteFile(path, Original());
        const pid_t child = fork();
        if (child == 0) {
            // Only the Qt-free libraries run in the child.
            testing::FaultyIo io;
            io.Observe([path](const testing::FileIoEvent& e) {
                if (e.kind == testing::FileIoEvent::Write && e.path == path) {
                    _exit(testing::kCrashExitCode);
                }
            });
            const key::Key key = key::DeriveKey(password);
            core::NullFeedback out;
            try {
                encipher::TransformFileDetailed(key, path, encipher::kEncipher, out);
            } catch (...) {
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testing::kCrashExitCode)
            << name << " " << status;
        const Bytes left = ReadFile(path);
        EXPECT_EQ(left.size(), Original().size()) << name;
        EXPECT_NE(left, Original()) << name;
        return left;
    }

    // The log's texts, without their times.
    static std::vector<std::string> Log(const TForm2& window) {
        std::vector<std::string> lines;
        for (const QString& line : window.EncryptionPage1->Memo->toPlainText().split(
                 QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            lines.push_back(line.mid(line.indexOf(QStringLiteral(" >  ")) + 4).toStdString());
        }
        return lines;
    }

    std::string Listed(const std::string& name) const {
        return "Interrupted enciphering of " + dir.Path(name) +
               ": it is restored when its password is set";
    }
    std::string Restored(const std::string& name) const {
        return "Restored " + dir.Path(name) + " as it was before the interrupted enciphering";
    }

    TempDir dir;
    // Journals of their own: the records left here must not reach other tests.
    ScopedEnv home{"QUENZEL_HOME", dir.Path("home")};
    FakeDialogs dialogs;
    TForm2 form{dialogs};
};

TEST_F(RecoveryTest, ListedAtStartUpAndRestoredWhenTheirPasswordIsSet) {
    const Bytes other = Interrupt("other.bin", "other");
    Interrupt("mine.bin", "pw");
    const Bytes replaced = Interrupt("replaced.bin", "pw");
    // Another file under its name since the crash, a copy of it (a backup put
    // back): its bytes show this program's writing, so it is restored.
    WriteFile(dir.Path("replacement"), replaced);
    std::rename(dir.Path("replacement").c_str(), dir.Path("replaced.bin").c_str());

    form.FormCreate({});
    EXPECT_EQ(Log(form), (std::vector<std::string>{Listed("other.bin"), Listed("mine.bin"),
                                                   Listed("replaced.bin")}));
    EXPECT_EQ(ReadFile(dir.Path("other.bin")), other);

    // A password that is no file's, and a cancelled dialog: nothing is done or told.
    for (const char* password : {"wrong", ""}) {
        AnswerPasswordDialog(QString::fromLatin1(password));
        form.SetPass();
        EXPECT_EQ(Log(form).size(), 3u) << password;
    }
    EXPECT_EQ(encipher::FindInterrupted().size(), 3u);

    AnswerPasswordDialog(QStringLiteral("pw"));
    form.SetPass();
    const auto log = Log(form);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3], Restored("mine.bin"));
    EXPECT_EQ(log[4], Restored("replaced.bin"));
    EXPECT_EQ(ReadFile(dir.Path("mine.bin")), Original());
    EXPECT_EQ(ReadFile(dir.Path("replaced.bin")), Original());
    EXPECT_EQ(ReadFile(dir.Path("other.bin")), other);
    EXPECT_TRUE(dialogs.notices.empty());

    // The next start-up still lists what is left.
    TForm2 next{dialogs};
    next.FormCreate({});
    EXPECT_EQ(Log(next), (std::vector<std::string>{Listed("other.bin")}));
}

// The action could work on a file left half done: it comes after the restoring.
TEST_F(RecoveryTest, KeyFileRestoresAtStartUpBeforeTheAction) {
    Interrupt("doc.bin", "pw");
    const Bytes other = Interrupt("other.bin", "other");
    WriteFile(dir.Path("key.txt"), std::string("pw"));

    form.FormCreate({"esf", dir.Path("doc.bin"), dir.Path("key.txt")});
    const auto log = Log(form);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], Restored("doc.bin"));
    EXPECT_EQ(log[1], Listed("other.bin"));
    EXPECT_EQ(log.back(), "File " + dir.Path("doc.bin") + " enciphering completed");
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_EQ(ReadFile(dir.Path("other.bin")), other);

    // Enciphered from the original, not from what the crash left.
    RecordingFeedback feedback;
    ASSERT_TRUE(encipher::TransformFile(*form.PasswordKey(), dir.Path("doc.bin"),
                                        encipher::kDecipher, feedback));
    EXPECT_EQ(ReadFile(dir.Path("doc.bin")), Original());
}

}  // namespace
}  // namespace quenzel::app
