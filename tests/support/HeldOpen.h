#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "platform/OpenFiles.h"
#include "support/RunProgram.h"

namespace quenzel::testing {

// Returns once program holds path open (a command that waits for a lock does so
// while it waits), or has ended; false when path is not there to be held.
inline bool WaitUntilHeldOpen(BackgroundProgram& program, const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    const std::pair<dev_t, ino_t> file{info.st_dev, info.st_ino};
    while (program.Running() && !platform::OpenFiles::OfOtherProcesses().HoldsOpen(file)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quenzel::testing
