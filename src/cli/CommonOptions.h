#pragma once

#include <string>

#include "batch/BatchOptions.h"

namespace CLI {
class App;
}

namespace quenzel::cli {

// The check that refuses an empty file name (--key-file "" and the like).
std::string RefuseEmptyFileName(const std::string& value);

// --jobs N: how many files of a folder are worked on at once.
void AddJobsOption(CLI::App& command, int& jobs);
// The batch options for a --jobs value (0: sixteen workers per core).
batch::BatchOptions BatchOptionsFor(int jobs);

// A folder itself, not a link to one.
bool IsFolder(const std::string& path);

}  // namespace quenzel::cli
