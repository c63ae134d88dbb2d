#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/FreeFileLoop.h"
#include "core/Feedback.h"
#include "encipher/Transform.h"

namespace quenzel::encipher {

// What a batch did, for callers that report more than the log (the command line).
struct BatchSummary {
    int found = 0;
    int transformed = 0;
    int crcMismatches = 0;
    int skipped = 0;
    int locked = 0;
    int failed = 0;  // files whose work failed, each logged with its reason
    int checkedEligible = 0;
    int checkedNotEligible = 0;
    int sameFile = 0;           // further names of a file handled under its first name
    int foldersPassedOver = 0;  // not entered (unreadable, another file system): not done
    bool stopped = false;  // asked to stop: the files after the last one reported are untouched

    void Count(TransformOutcome outcome);
    BatchSummary& operator+=(const BatchSummary& other);
};

// Enciphers, deciphers or checks every file below folder, logging each step.
// The batch takes a copy of key when it starts and its workers use that copy, so
// whatever becomes of the caller's key meanwhile cannot reach them. A stop asked
// through feedback's Pump ends it after the files in flight with "%s stopped"
// in place of "%s completed".
BatchSummary ProcessFolder(const key::Key& key, const std::string& folder, Operation operation,
                           core::Feedback& feedback, const batch::BatchOptions& options = {});

}  // namespace quenzel::encipher
