#include "app/InterruptedFiles.h"

#include <algorithm>

#include "encipher/Recovery.h"

namespace quenzel::app {

void TellInterruptedFiles(const std::optional<key::Key>& key, CommandRunner& runner,
                          core::Feedback& log) {
    RestoreInterruptedFiles(key, runner);
    for (const auto& line : encipher::DescribeOtherJournals()) {
        log.LogLine(line);
    }
    for (const auto& file : encipher::FindInterrupted()) {
        // One the password set could not restore has had its line already.
        if (!key || file.passwordTag != key->PasswordTag()) {
            log.LogLine(encipher::DescribeInterrupted(file));
        }
    }
}

void RestoreInterruptedFiles(const std::optional<key::Key>& heldKey, CommandRunner& runner) {
    if (!heldKey) {
        return;
    }
    const key::Key key = heldKey->Clone();
    const auto interrupted = encipher::FindInterrupted();
    // The usual case, nothing of this password to restore, starts no thread and
    // runs no nested event loop.
    if (std::none_of(interrupted.begin(), interrupted.end(),
                     [&](const auto& file) { return file.passwordTag == key.PasswordTag(); })) {
        return;
    }
    runner.RunOffThread([&key](core::Feedback& out) {
        for (const auto& result : encipher::RecoverInterrupted(key)) {
            out.LogLine(encipher::DescribeRecovery(result));
        }
    });
}

}  // namespace quenzel::app
