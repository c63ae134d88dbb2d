#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Feedback.h"
#include "encipher/Transform.h"
#include "platform/OpenFiles.h"

namespace quenzel::encipher {

// Called for a folder below the top one that cannot be read, with the OS reason.
using UnreadableFolder = std::function<void(const std::string& folder, int error)>;

// Every regular file below folder, depth first, in the order the file system
// lists them. Hidden entries (a name starting with ".") and anything that is not
// a regular file or a folder are left out; no link is ever followed.
std::vector<std::string> CollectFiles(const std::string& folder,
                                      const UnreadableFolder& onUnreadable = nullptr);

// Whether another program holds the file: it cannot be opened sharing nothing,
// or another process has it open (set given, built once per batch).
bool IsFileLocked(const std::string& path, const platform::OpenFiles* others = nullptr);

// What a batch did, for callers that report more than the log (the command line).
struct BatchSummary {
    int found = 0;
    int transformed = 0;
    int crcMismatches = 0;
    int skipped = 0;
    int locked = 0;
    int checkedEligible = 0;
    int checkedNotEligible = 0;

    void Count(TransformOutcome outcome);
    BatchSummary& operator+=(const BatchSummary& other);
};

// Enciphers, deciphers or checks every file below folder, logging each step.
BatchSummary ProcessFolder(const std::string& folder, Direction direction, bool checkOnly,
                           core::Feedback& feedback);

}  // namespace quenzel::encipher
