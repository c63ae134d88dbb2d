#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

namespace quenzel::platform {

// Why the entry name of the folder open as dirFd is no longer the file held
// as identity ("it was removed", "it is now a link", ...), or nothing while it is.
std::optional<std::string> WhyNotTheSameFile(int dirFd, const std::string& name,
                                             std::pair<dev_t, ino_t> identity);

// Why this process could not remove the entry name of the folder open as
// dirFd, as far as can be told before trying ("read-only file system", the
// folder not writable by this user, its sticky bit, a mount on it), or nothing.
std::optional<std::string> WhyNotRemovable(int dirFd, const std::string& name);

}  // namespace quenzel::platform
