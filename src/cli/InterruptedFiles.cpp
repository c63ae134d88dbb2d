#include "cli/InterruptedFiles.h"

#include <ostream>

#include "core/EscapeControls.h"
#include "encipher/Recovery.h"

namespace quenzel::cli {

void ReportInterrupted(std::ostream& err) {
    for (const auto& file : encipher::FindInterrupted()) {
        err << "quenzel-cli: the " << encipher::DirectionWord(file.direction) << " of "
            << core::EscapeControls(file.path)
            << " was interrupted; `quenzel-cli recover` with its password restores it\n";
    }
}

int ReportOtherJournals(std::ostream& err) {
    const auto lines = encipher::DescribeOtherJournals();
    for (const auto& line : lines) {
        err << "quenzel-cli: " << core::EscapeControls(line) << "\n";
    }
    return static_cast<int>(lines.size());
}

int RecoverForPassword(const key::Key& key, std::ostream& out, std::ostream& err,
                       encipher::RecoveryMode mode) {
    const bool dryRun = mode == encipher::RecoveryMode::DryRun;
    int left = 0;
    for (const auto& result : encipher::RecoverInterrupted(key, mode)) {
        const bool done = result.restored || result.unchanged || result.finished;
        (done || dryRun ? out : err)
            << core::EscapeControls(encipher::DescribeRecovery(result)) << "\n";
        left += done ? 0 : 1;
    }
    for (const auto& file : encipher::FindInterrupted()) {
        if (file.passwordTag != key.PasswordTag()) {
            (dryRun ? out : err) << (dryRun ? "Would leave: the " : "Not restored: the ")
                                 << encipher::DirectionWord(file.direction) << " of "
                                 << core::EscapeControls(file.path)
                                 << " was interrupted under another password\n";
            ++left;
        }
    }
    return left;
}

}  // namespace quenzel::cli
