/*
 * Holds one descriptor on the mount table for the object's lifetime; a failed open leaves -1.
 */
#include "platform/MountWatch.h"

#include <fcntl.h>
#include <unistd.h>

namespace quenzel::platform {

MountWatch::MountWatch(const std::string& mountInfoPath)
    : fd_(open(mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC)) {}

MountWatch::~MountWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

}  // namespace quenzel::platform
