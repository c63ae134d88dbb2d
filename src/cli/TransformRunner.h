#pragma once

#include <string>
#include <vector>

#include "cli/PasswordInput.h"
#include "encipher/FolderBatch.h"
#include "encipher/Transform.h"

namespace CLI {
class App;
}

namespace quenzel::cli {

struct TransformOptions {
    std::vector<std::string> paths;
    PasswordOptions password;
    bool checkDecipher = false;  // check: for deciphering rather than enciphering
    int jobs = 0;                // files of a folder worked on at once; 0: four per core
};

// The check that refuses an empty file name (--key-file "" and the like).
std::string RefuseEmptyFileName(const std::string& value);

// --key-file FILE and --password-stdin, which exclude each other.
void AddPasswordOptions(CLI::App& command, PasswordOptions& options);

// The options every transforming sub-command takes: the files and the password source.
void AddTransformOptions(CLI::App& command, TransformOptions& options);

// --jobs N: how many files of a folder are worked on at once.
void AddJobsOption(CLI::App& command, int& jobs);
// The batch options for a --jobs value (0: four workers per core).
batch::BatchOptions BatchOptionsFor(int jobs);

// Sets the password, then transforms or checks each path in turn; the exit code.
int RunTransform(const TransformOptions& options, encipher::Direction direction, bool checkOnly);

}  // namespace quenzel::cli
