#pragma once

#include <iosfwd>

#include "encipher/Recovery.h"
#include "key/Key.h"

namespace quenzel::cli {

// Tells on err which interrupted transforms wait for `quenzel-cli recover`.
void ReportInterrupted(std::ostream& err);

// Tells on err of the journals this program leaves alone (another version's,
// a running Quenzel's files); how many lines it wrote.
int ReportOtherJournals(std::ostream& err);

// Restores the interrupted transforms of key's password, each result on out
// (restored, or nothing to restore) or err (not), and names on err those of other passwords. The
// number of interrupted files left. A dry run writes nothing and lists every
// file on out, as what would be restored or left.
int RecoverForPassword(const key::Key& key, std::ostream& out, std::ostream& err,
                       encipher::RecoveryMode mode = encipher::RecoveryMode::Restore);

}  // namespace quenzel::cli
