#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/FileLock.h"

namespace quenzel::safe {

inline constexpr const char* kSafeInUseNotice = "The safe is in use by another program";
inline constexpr std::chrono::milliseconds kSafeLockWait{10000};

// Another program kept the safe's lock for longer than the wait.
class ESafeInUse : public std::runtime_error {
  public:
    ESafeInUse() : std::runtime_error(kSafeInUseNotice) {}
};

// The lock every load-modify-save of the container at path runs under, taken by
// the window and the command line alike. It is a file of its own beside the
// container ("<path>.lock"), because a save renames a new file over the container.
// Throws ESafeInUse when another program holds it for longer than wait, and
// core::EFileError when the lock file cannot be opened or created. interrupted,
// when given, is asked while waiting: true ends the wait with core::EInterrupted.
platform::FileLock LockSafe(const std::string& path, std::chrono::milliseconds wait = kSafeLockWait,
                            const std::function<bool()>& interrupted = {});

}  // namespace quenzel::safe
