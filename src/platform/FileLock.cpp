#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "core/Errors.h"
#include "core/Translate.h"

namespace quenzel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Owner-only, no link followed, and nothing but a regular file: a FIFO put in
// its place must neither block the open nor pass for the lock.
int OpenLockFile(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            throw core::EFileError(
                lockPath,
                core::Fill(core::Tr("Cannot open \"%1\": it is a symbolic link"), {lockPath}));
        }
        throw core::EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), lockPath, error);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw core::EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), lockPath, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw core::EFileError(
            lockPath,
            core::Fill(core::Tr("Cannot open \"%1\": it is not a regular file"), {lockPath}));
    }
    return fd;
}

// Both kinds, as the exclusive open takes them: flock and OFD locks do not see
// each other. False while another holder has either.
bool TryLock(int fd, const std::string& lockPath) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) {
            return false;
        }
        throw core::EFileError::FromErrno(core::TrLater("Cannot lock \"%1\": %2"), lockPath, errno);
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
        throw core::EFileError::FromErrno(core::TrLater("Cannot lock \"%1\": %2"), lockPath, error);
    }
    return true;
}

}  // namespace

std::optional<FileLock> FileLock::Acquire(const std::string& lockPath,
                                          std::chrono::milliseconds timeout) {
    FileLock held(OpenLockFile(lockPath));
    const auto deadline = Clock::now() + timeout;
    // Short first waits for a holder that is nearly done, longer ones after.
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        if (TryLock(held.fd_, lockPath)) {
            return held;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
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

// Closing the only descriptor drops both locks.
FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace quenzel::platform
