#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/Translate.h"
#include "platform/FileLock.h"

namespace quenzel::safe {

inline constexpr const char* kSafeInUseNotice =
    core::TrLater("The safe is in use by another program");
inline constexpr std::chrono::milliseconds kSafeLockWait{10000};

// Another program kept the safe's lock for longer than the wait.
class ESafeInUse : public std::runtime_error {
  public:
    ESafeInUse() : std::runtime_error(core::Tr(kSafeInUseNotice)) {}
};

// The container a path names: its symbolic links followed (a save replaces the
// file they lead to, and the links stay). Throws core::EFileError naming path
// when a link leads nowhere: a new safe there would be a surprise.
std::string SafeContainerPath(const std::string& path);

// The lock every load-modify-save of the container at path runs under, taken by
// the window and the command line alike. It is a file of its own beside the
// container ("<container>.lock"), because a save renames a new file over the
// container; a container with a second name (a hard link) is locked by its
// identity instead, so that both names wait for each other. Whoever takes it
// removes what a save cut short left behind ("<container>.XXXXXX").
// Throws ESafeInUse when another program holds it for longer than wait, and
// core::EFileError when the lock file cannot be opened or created. interrupted,
// when given, is asked while waiting: true ends the wait with core::EInterrupted.
platform::FileLock LockSafe(const std::string& path, std::chrono::milliseconds wait = kSafeLockWait,
                            const std::function<bool()>& interrupted = {});

// The same for a command that only reads: on read-only media (the folder or the
// file system), where no lock file can be created and no program can change the
// container, nothing is locked and nullopt is given.
std::optional<platform::FileLock> LockSafeToRead(const std::string& path,
                                                 std::chrono::milliseconds wait = kSafeLockWait,
                                                 const std::function<bool()>& interrupted = {});

}  // namespace quenzel::safe
