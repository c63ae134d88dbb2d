#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "core/Errors.h"

namespace quenzel::platform {

namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

// Both kinds, as for the files a command works on: other programs take one or
// the other, and the two do not see each other. False while someone holds either.
bool TryLock(int fd, const std::string& lockPath) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) {
            return false;
        }
        throw core::EFileError::FromErrno("lock", lockPath, errno);
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        flock(fd, LOCK_UN);
        if (error == EAGAIN || error == EACCES || error == EINTR) {
            return false;
        }
        throw core::EFileError::FromErrno("lock", lockPath, error);
    }
    return true;
}

}  // namespace

std::optional<FileLock> FileLock::Acquire(const std::string& lockPath,
                                          std::chrono::milliseconds timeout) {
    // O_NONBLOCK: a FIFO planted in its place must not hang the command.
    const int fd = ::open(lockPath.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            throw core::EFileError(
                lockPath,
                "Cannot open \"" + lockPath + "\": it is a symbolic link, which is not followed",
                error);
        }
        throw core::EFileError::FromErrno("open", lockPath, error);
    }
    FileLock held(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        throw core::EFileError::FromErrno("open", lockPath, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw core::EFileError(lockPath,
                               "Cannot open \"" + lockPath + "\": it is not a regular file");
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!TryLock(fd, lockPath)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return held;
}

FileLock::FileLock(int fd) : fd_(fd) {}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Closing the only descriptor of the open file description releases both locks.
FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace quenzel::platform
