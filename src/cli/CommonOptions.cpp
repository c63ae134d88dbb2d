/*
 * Small helpers for sub-commands: a file name check, the --jobs option and a folder test.
 */
#include "cli/CommonOptions.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "batch/BatchOptions.h"
#include "core/Translate.h"

namespace quenzel::cli {

std::string RefuseEmptyFileName(const std::string& value) {
    // An empty name would fall back to the terminal, or print a secret.
    return value.empty() ? core::Tr("the file name is empty") : "";
}

void AddJobsOption(CLI::App& command, int& jobs) {
    command
        .add_option(
            "--jobs,-j", jobs,
            core::Tr("Work on this many files of a folder at once (default: sixteen per core)"))
        ->check(CLI::Range(1, 1024));
}

batch::BatchOptions BatchOptionsFor(int jobs) {
    // The range check refuses a typed 0, which leaves 0 free to mean that --jobs was not given.
    return {jobs > 0 ? jobs : batch::DefaultWorkers()};
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // A path that lstat cannot reach counts as no folder.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quenzel::cli
