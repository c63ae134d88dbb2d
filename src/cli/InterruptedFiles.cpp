#include "cli/InterruptedFiles.h"

#include <ostream>

#include "encipher/Recovery.h"

namespace quenzel::cli {

void ReportInterrupted(std::ostream& err) {
    for (const auto& file : encipher::FindInterrupted()) {
        err << "quenzel-cli: the " << encipher::DirectionWord(file.direction) << " of " << file.path
            << " was interrupted; `quenzel-cli recover` with its password restores it\n";
    }
}

int RecoverForPassword(const encipher::TransformKey& key, std::ostream& out, std::ostream& err) {
    int left = 0;
    for (const auto& result : encipher::RecoverInterrupted(key)) {
        (result.restored ? out : err) << encipher::DescribeRecovery(result) << "\n";
        left += result.restored ? 0 : 1;
    }
    for (const auto& file : encipher::FindInterrupted()) {
        if (file.passwordTag != key.PasswordTag) {
            err << "Not restored: the " << encipher::DirectionWord(file.direction) << " of "
                << file.path << " was interrupted under another password\n";
            ++left;
        }
    }
    return left;
}

}  // namespace quenzel::cli
