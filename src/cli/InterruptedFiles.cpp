/*
 * Reports transforms that were cut short and restores those a given key fits. ReportInterrupted
 * and ReportOtherJournals only tell; RecoverForPassword restores, or in a dry run says what it
 * would do, then lists what belongs to other passwords. File names and descriptions pass through
 * EscapeControls before they are shown.
 */
#include "cli/InterruptedFiles.h"

#include <ostream>

#include "core/EscapeControls.h"
#include "core/Translate.h"
#include "encipher/Recovery.h"

namespace quenzel::cli {

namespace {

// A file of another password, which this key cannot restore.
const char* LeftText(encipher::Direction direction, bool dryRun) {
    // Returns a translated text whose %1 the caller still has to fill with the escaped path.
    const bool enciphering = direction == encipher::Direction::Encipher;
    if (dryRun) {
        return enciphering ? core::Tr(
                                 "Would leave: the enciphering of %1 was interrupted under "
                                 "another password")
                           : core::Tr(
                                 "Would leave: the deciphering of %1 was interrupted under "
                                 "another password");
    }
    return enciphering
               ? core::Tr(
                     "Not restored: the enciphering of %1 was interrupted under another password")
               : core::Tr(
                     "Not restored: the deciphering of %1 was interrupted under another "
                     "password");
}

}  // namespace

void ReportInterrupted(std::ostream& err) {
    for (const auto& file : encipher::FindInterrupted()) {
        const char* told =
            file.direction == encipher::Direction::Encipher
                ? core::Tr(
                      "the enciphering of %1 was interrupted; `quenzel-cli recover` with its "
                      "password restores it")
                : core::Tr(
                      "the deciphering of %1 was interrupted; `quenzel-cli recover` with its "
                      "password restores it");
        err << "quenzel-cli: " << core::Fill(told, {core::EscapeControls(file.path)}) << "\n";
    }
}

int ReportOtherJournals(std::ostream& err) {
    const auto lines = encipher::DescribeOtherJournals();
    for (const auto& line : lines) {
        err << "quenzel-cli: " << core::EscapeControls(line) << "\n";
    }
    // One line is written for each description, so 0 means there was nothing to tell.
    return static_cast<int>(lines.size());
}

int RecoverForPassword(const key::Key& key, std::ostream& out, std::ostream& err,
                       encipher::RecoveryMode mode) {
    const bool dryRun = mode == encipher::RecoveryMode::DryRun;
    int left = 0;
    for (const auto& result : encipher::RecoverInterrupted(key, mode)) {
        // Any one of the three flags means that nothing is left to do for this file. With none set
        // it counts as left, and outside a dry run its line goes to err.
        const bool done = result.restored || result.unchanged || result.finished;
        (done || dryRun ? out : err)
            << core::EscapeControls(encipher::DescribeRecovery(result)) << "\n";
        left += done ? 0 : 1;
    }
    // A second look, made after the restoring. Files with this key's tag are passed over because
    // the loop above has already reported and counted them; without the tag test a file that could
    // not be restored would count twice.
    for (const auto& file : encipher::FindInterrupted()) {
        if (file.passwordTag != key.PasswordTag()) {
            (dryRun ? out : err) << core::Fill(LeftText(file.direction, dryRun),
                                               {core::EscapeControls(file.path)})
                                 << "\n";
            ++left;
        }
    }
    // With two files under this key, one of them not restored, and one under another password,
    // this is 1 + 1 = 2.
    return left;
}

}  // namespace quenzel::cli
