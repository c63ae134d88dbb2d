#pragma once

#include <string>

namespace quenzel::platform {

// An open handle on the mount table that becomes "exceptional" (poll: POLLPRI)
// each time something is mounted or unmounted.
class MountWatch {
  public:
    explicit MountWatch(const std::string& mountInfoPath = "/proc/self/mountinfo");
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    int Descriptor() const { return fd_; }  // -1 when the table cannot be watched

  private:
    int fd_;
};

}  // namespace quenzel::platform
