#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "core/Errors.h"
#include "platform/IoFailure.h"

namespace quenzel::platform {

using core::EFileError;

namespace {

// Bytes left before the armed failure; negative when disarmed.
std::atomic<int64_t> gIoBudget{-1};

}  // namespace

size_t detail::AllowedBeforeFailure(size_t count, bool& fail) {
    fail = false;
    int64_t budget = gIoBudget.load();
    if (budget < 0) {
        return count;
    }
    if (static_cast<int64_t>(count) <= budget) {
        gIoBudget = budget - static_cast<int64_t>(count);
        return count;
    }
    gIoBudget = -1;
    fail = true;
    return static_cast<size_t>(budget);
}

namespace {

std::string Describe(mode_t mode) {
    if (S_ISLNK(mode))
        return "it is a symbolic link";
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a named pipe";
    if (S_ISSOCK(mode))
        return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    return "it is not a regular file";
}

EFileError CannotOpen(const std::string& path, const std::string& reason) {
    return EFileError(path, "Cannot open \"" + path + "\": " + reason);
}

EFileError NotRegular(const std::string& path, mode_t mode) {
    return CannotOpen(path, Describe(mode));
}

}  // namespace

File File::OpenExclusive(const std::string& path, Access access) {
    struct stat before {};
    if (lstat(path.c_str(), &before) != 0) {
        throw EFileError::FromErrno("open", path, errno);
    }
    if (!S_ISREG(before.st_mode)) {
        throw NotRegular(path, before.st_mode);
    }
    // O_NONBLOCK: something swapped in for the file after the check must not
    // block the open (a FIFO would); it is refused by the check after it.
    const int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC |
                      O_NONBLOCK | O_NOCTTY;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            throw NotRegular(path, S_IFLNK);
        }
        throw EFileError::FromErrno("open", path, error);
    }
    File file(fd, path);
    struct stat after {};
    if (fstat(fd, &after) != 0) {
        throw EFileError::FromErrno("open", path, errno);
    }
    if (!S_ISREG(after.st_mode)) {
        throw NotRegular(path, after.st_mode);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // flock and OFD locks do not see each other; other programs use one or the other.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            throw CannotOpen(path, "it is in use by another program");
        }
        throw EFileError::FromErrno("lock", path, error);
    }
    struct flock lock {};
    lock.l_type = access == Access::Read ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            throw CannotOpen(path, "it is in use by another program");
        }
        throw EFileError::FromErrno("lock", path, error);
    }
    return file;
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File::~File() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int64_t File::Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        throw EFileError::FromErrno("read the size of", path_, errno);
    }
    return st.st_size;
}

size_t File::ReadAt(uint8_t* buffer, size_t count, int64_t offset) {
    bool fail = false;
    const size_t allowed = detail::AllowedBeforeFailure(count, fail);
    size_t done = 0;
    while (done < allowed) {
        const ssize_t n =
            ::pread(fd_, buffer + done, allowed - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError::FromErrno("read", path_, errno);
        }
        if (n == 0) {
            return done;
        }
        done += static_cast<size_t>(n);
    }
    if (fail) {
        throw EFileError::FromErrno("read", path_, EIO);
    }
    return done;
}

void File::WriteAt(const uint8_t* buffer, size_t count, int64_t offset, size_t* written) {
    bool fail = false;
    const size_t allowed = detail::AllowedBeforeFailure(count, fail);
    size_t done = 0;
    if (written)
        *written = 0;
    while (done < allowed) {
        const ssize_t n =
            ::pwrite(fd_, buffer + done, allowed - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError::FromErrno("write", path_, errno);
        }
        done += static_cast<size_t>(n);
        if (written)
            *written = done;
    }
    if (fail) {
        throw EFileError::FromErrno("write", path_, EIO);
    }
}

void File::Truncate(int64_t length) {
    if (::ftruncate(fd_, length) != 0) {
        throw EFileError::FromErrno("set the length of", path_, errno);
    }
}

void File::Sync() {
    if (::fdatasync(fd_) != 0) {
        throw EFileError::FromErrno("flush", path_, errno);
    }
}

void File::Close() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) {
        throw EFileError::FromErrno("close", path_, errno);
    }
}

void FailIoAfterBytes(int64_t bytes) {
    gIoBudget = bytes < 0 ? 0 : bytes;
}

void DisarmIoFailure() {
    gIoBudget = -1;
}

}  // namespace quenzel::platform
