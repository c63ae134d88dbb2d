#include <algorithm>

#include "app/forms/TForm2.h"
#include "encipher/Recovery.h"

namespace quenzel::app {

// At start-up, once a key file may have set the password: the files of that
// password are restored, every other one is listed until its password is set,
// and journals of other versions or of a running Quenzel are named.
void TForm2::TellInterruptedFiles() {
    RestoreInterruptedFiles();
    for (const auto& line : encipher::DescribeOtherJournals()) {
        feedback_->LogLine(line);
    }
    for (const auto& file : encipher::FindInterrupted()) {
        // One the password set could not restore has had its line already.
        if (!key_ || file.passwordTag != key_->PasswordTag()) {
            feedback_->LogLine(encipher::DescribeInterrupted(file));
        }
    }
}

// Rolling back a large file takes a while: it is done off the UI thread, the
// window alive meanwhile.
void TForm2::RestoreInterruptedFiles() {
    if (!key_) {
        return;
    }
    const key::Key key = key_->Clone();
    const auto interrupted = encipher::FindInterrupted();
    // The usual case, nothing of this password to restore, starts no thread and
    // runs no nested event loop.
    if (std::none_of(interrupted.begin(), interrupted.end(),
                     [&](const auto& file) { return file.passwordTag == key.PasswordTag(); })) {
        return;
    }
    RunOffUiThread([&key](core::Feedback& out) {
        for (const auto& result : encipher::RecoverInterrupted(key)) {
            out.LogLine(encipher::DescribeRecovery(result));
        }
    });
}

}  // namespace quenzel::app
