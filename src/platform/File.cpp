#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

#include "core/Errors.h"
#include "platform/Folder.h"
#include "platform/IoFailure.h"

namespace quenzel::platform {

using core::EFileError;

namespace {

std::function<void(const FileIoEvent&)> gObserver;
std::atomic<bool> gObserving{false};
// Workers of a batch do I/O at the same time; the observer sees one event at a time.
std::mutex gObserverMutex;

void Observe(FileIoEvent event, const uint8_t* data = nullptr) {
    if (!gObserving.load(std::memory_order_relaxed)) {
        return;
    }
    const std::lock_guard lock(gObserverMutex);
    if (!gObserver) {
        return;
    }
    if (data && event.count > 0) {
        event.fillByte = data[0];
        for (size_t i = 1; i < event.count; ++i) {
            if (data[i] != data[0]) {
                event.fillByte = -1;
                break;
            }
        }
    }
    gObserver(event);
}

// Bytes left before the armed failure; negative when disarmed.
std::atomic<int64_t> gIoBudget{-1};
std::atomic<bool> gFailNextSync{false};
std::mutex gFailSyncMutex;
std::string gFailSyncPath;

bool TakeSyncFailure(const std::string& path) {
    if (!gFailNextSync.load()) {
        return false;
    }
    const std::lock_guard lock(gFailSyncMutex);
    if (!gFailSyncPath.empty() && gFailSyncPath != path) {
        return false;
    }
    return gFailNextSync.exchange(false);
}
std::atomic<int64_t> gCrashCountdown{0};
std::atomic<int64_t> gDirectWriteCountdown{0};

bool TakeDirectWriteFailure(int fd) {
    if (gDirectWriteCountdown.load(std::memory_order_relaxed) <= 0) {
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_DIRECT) && gDirectWriteCountdown.fetch_sub(1) == 1;
}

void MaybeCrash() {
    if (gCrashCountdown.load(std::memory_order_relaxed) > 0 && gCrashCountdown.fetch_sub(1) == 1) {
        ::_exit(kCrashExitCode);
    }
}

// The same for the I/O of one file only (empty path: disarmed).
std::mutex gFileFailureMutex;
std::string gFailingPath;
int64_t gFileBudget = -1;
std::atomic<bool> gFileFailureArmed{false};

// Takes count from budget, or what is left of it when count does not fit, which
// disarms it. Workers share the process-wide budget, hence the exchange loop.
size_t TakeFromBudget(std::atomic<int64_t>& budget, size_t count, bool& fail) {
    int64_t left = budget.load();
    for (;;) {
        if (left < 0) {
            return count;
        }
        const bool fits = static_cast<int64_t>(count) <= left;
        const int64_t next = fits ? left - static_cast<int64_t>(count) : -1;
        if (budget.compare_exchange_weak(left, next)) {
            fail = !fits;
            return fits ? count : static_cast<size_t>(left);
        }
    }
}

size_t TakeFromFileBudget(const std::string& path, size_t count, bool& fail) {
    if (!gFileFailureArmed.load()) {
        return count;
    }
    const std::lock_guard lock(gFileFailureMutex);
    if (gFileBudget < 0 || path != gFailingPath) {
        return count;
    }
    if (static_cast<int64_t>(count) <= gFileBudget) {
        gFileBudget -= static_cast<int64_t>(count);
        return count;
    }
    const auto allowed = static_cast<size_t>(gFileBudget);
    gFileBudget = -1;
    gFileFailureArmed = false;
    fail = true;
    return allowed;
}

}  // namespace

size_t detail::AllowedBeforeFailure(const std::string& path, size_t count, bool& fail) {
    fail = false;
    const size_t allowed = TakeFromBudget(gIoBudget, count, fail);
    if (fail) {
        return allowed;
    }
    return TakeFromFileBudget(path, allowed, fail);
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

File File::OpenExclusive(const std::string& path, Access access, const Folder* beneath) {
    return OpenBeneath(path, access, beneath, true);
}

File File::OpenUnlocked(const std::string& path, const Folder* beneath) {
    return OpenBeneath(path, Access::Read, beneath, false);
}

File File::OpenBeneath(const std::string& path, Access access, const Folder* beneath, bool locked) {
    if (!beneath) {
        return OpenAt(AT_FDCWD, path, path, access, locked);
    }
    std::string name;
    const Folder parent = beneath->OpenParentOf(path, name);
    return OpenAt(parent.Fd(), name, path, access, locked);
}

File File::OpenExclusiveAt(int dirFd, const std::string& name, const std::string& path,
                           Access access) {
    return OpenAt(dirFd, name, path, access, true);
}

File File::OpenAt(int dirFd, const std::string& name, const std::string& path, Access access,
                  bool locked) {
    struct stat before {};
    if (fstatat(dirFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        throw EFileError::FromErrno("open", path, errno);
    }
    if (!S_ISREG(before.st_mode)) {
        throw NotRegular(path, before.st_mode);
    }
    return OpenChecked(dirFd, name, path, access, locked, false, false);
}

File File::OpenListedAt(int dirFd, const std::string& name, const std::string& path, Access access,
                        bool locked) {
    return OpenChecked(dirFd, name, path, access, locked, access == Access::ReadWrite, true);
}

File File::OpenChecked(int dirFd, const std::string& name, const std::string& path, Access access,
                       bool locked, bool clearReadOnly, bool listed) {
    // O_NONBLOCK: something swapped in for the file after the check must not
    // block the open (a FIFO would); it is refused by the check after it.
    const int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC |
                      O_NONBLOCK | O_NOCTTY;
    int fd = ::openat(dirFd, name.c_str(), flags);
    if (fd < 0 && errno == EACCES && clearReadOnly) {
        ClearReadOnlyAt(dirFd, name);
        fd = ::openat(dirFd, name.c_str(), flags);
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            throw NotRegular(path, S_IFLNK);
        }
        if (listed && (error == ENOENT || error == ENOTDIR)) {
            throw EFileError(path, "Cannot open \"" + path + "\": it was removed or moved", error);
        }
        throw EFileError::FromErrno("open", path, error);
    }
    File file(fd, path);
    // None of the file status flags is wanted: this ends the open's O_NONBLOCK
    // (a batch's unlocked reader keeps it: it never blocks on a regular file).
    if (locked || !listed) {
        fcntl(fd, F_SETFL, 0);
    }
    if (locked) {
        file.Lock(access);
    }
    // Looked at only once the locks are held: another program (another Quenzel)
    // may have finished changing the file just before, and its size and end decide
    // what is done to it.
    struct stat after {};
    if (fstat(fd, &after) != 0) {
        throw EFileError::FromErrno("open", path, errno);
    }
    if (!S_ISREG(after.st_mode)) {
        throw NotRegular(path, after.st_mode);
    }
    file.identity_ = {after.st_dev, after.st_ino};
    file.openedSize_ = after.st_size;
    if (clearReadOnly && !(after.st_mode & S_IWUSR)) {
        // Opened all the same (a privileged user): the permission comes back anyway.
        (void)!fchmod(fd, (after.st_mode & 07777) | S_IWUSR);
    }
    return file;
}

void File::Lock(Access access) {
    // A lock refused on something swapped in for the file says what it is instead.
    auto refused = [&](const char* action, int error) {
        struct stat st {};
        if (fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
            return NotRegular(path_, st.st_mode);
        }
        if (error == EWOULDBLOCK || error == EAGAIN || error == EACCES) {
            return EFileError::InUse(path_);
        }
        return EFileError::FromErrno(action, path_, error);
    };
    // flock and OFD locks do not see each other; other programs use one or the other.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        throw refused("lock", errno);
    }
    struct flock lock {};
    lock.l_type = access == Access::Read ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
        throw refused("lock", errno);
    }
}

File File::CreateOrOpenExclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        SyncFolder(ParentFolderOf(path));
    } else if (errno != EEXIST) {
        throw EFileError::FromErrno("create", path, errno);
    }
    return OpenExclusive(path, Access::ReadWrite);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      identity_(other.identity_),
      openedSize_(other.openedSize_) {}

File::~File() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int64_t File::ModifiedNs() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        throw EFileError::FromErrno("read the attributes of", path_, errno);
    }
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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
    const size_t allowed = detail::AllowedBeforeFailure(path_, count, fail);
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
    MaybeCrash();
    if (written)
        *written = 0;
    if (TakeDirectWriteFailure(fd_)) {
        throw EFileError::FromErrno("write", path_, EINVAL);
    }
    bool fail = false;
    const size_t allowed = detail::AllowedBeforeFailure(path_, count, fail);
    size_t done = 0;
    while (done < allowed) {
        const ssize_t n =
            ::pwrite(fd_, buffer + done, allowed - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError::FromErrno("write", path_, errno);
        }
        if (n == 0) {
            // Nothing taken and no reason given: retrying would spin forever.
            throw EFileError::FromErrno("write", path_, ENOSPC);
        }
        done += static_cast<size_t>(n);
        if (written)
            *written = done;
    }
    Observe({FileIoEvent::Write, path_, offset, done}, buffer);
    if (fail) {
        throw EFileError::FromErrno("write", path_, EIO);
    }
}

void File::Truncate(int64_t length) {
    MaybeCrash();
    if (::ftruncate(fd_, length) != 0) {
        throw EFileError::FromErrno("set the length of", path_, errno);
    }
    Observe({FileIoEvent::Truncate, path_, length});
}

void File::Sync() {
    MaybeCrash();
    if (TakeSyncFailure(path_)) {
        throw EFileError::FromErrno("flush", path_, EIO);
    }
    if (::fdatasync(fd_) != 0) {
        throw EFileError::FromErrno("flush", path_, errno);
    }
    Observe({FileIoEvent::Sync, path_});
}

void File::StartWriteback(int64_t offset, int64_t count) {
    ::sync_file_range(fd_, offset, count, SYNC_FILE_RANGE_WRITE);
}

bool File::SetDirectIo(bool on) {
    const int flags = fcntl(fd_, F_GETFL);
    return flags >= 0 && fcntl(fd_, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

void File::Close() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) {
        throw EFileError::FromErrno("close", path_, errno);
    }
}

void ObserveFileIoForTesting(std::function<void(const FileIoEvent&)> observer) {
    const std::lock_guard lock(gObserverMutex);
    gObserving = static_cast<bool>(observer);
    gObserver = std::move(observer);
}

void FailIoAfterBytes(int64_t bytes) {
    gIoBudget = bytes < 0 ? 0 : bytes;
}

void FailIoOfFileAfterBytes(const std::string& path, int64_t bytes) {
    const std::lock_guard lock(gFileFailureMutex);
    gFailingPath = path;
    gFileBudget = bytes < 0 ? 0 : bytes;
    gFileFailureArmed = true;
}

void DisarmIoFailure() {
    gIoBudget = -1;
    const std::lock_guard lock(gFileFailureMutex);
    gFileBudget = -1;
    gFileFailureArmed = false;
}

void CrashAtIoEvent(int64_t n) {
    gCrashCountdown = n < 0 ? 0 : n;
}

void FailDirectWriteForTesting(int64_t nth) {
    gDirectWriteCountdown = nth < 0 ? 0 : nth;
}

void FailNextSync(const std::string& path) {
    const std::lock_guard lock(gFailSyncMutex);
    gFailSyncPath = path;
    gFailNextSync = true;
}

void DisarmSyncFailure() {
    gFailNextSync = false;
}

}  // namespace quenzel::platform
