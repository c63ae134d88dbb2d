#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quenzel::platform {

// An exclusive lock on a lock file beside what it guards (created owner-only when
// missing, never through a symbolic link), held until destruction; released by the
// kernel if the process dies.
class FileLock {
  public:
    // Waits up to timeout (polling) for the lock; std::nullopt when another process still holds it.
    // Throws core::EFileError naming the lock file when it cannot be opened or created.
    static std::optional<FileLock> Acquire(const std::string& lockPath,
                                           std::chrono::milliseconds timeout);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(int fd);
    int fd_ = -1;
};

}  // namespace quenzel::platform
