/*
 * Puts the faults and hooks a test arms between its code and the real calls, which are left to
 * PosixIo. Writes, truncations and flushes pass CountEvent before anything is done, and Notify
 * once they have succeeded. The armed state is read and changed under mutex_, so that the
 * countdowns and the byte budget hold across threads. Faults on bytes, flushes and direct writes
 * disarm themselves as they strike.
 */
#include "support/FaultyIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Folder.h"

namespace quenzel::testing {

std::string PathAt(int dirFd, const std::string& name) {
    if (dirFd == AT_FDCWD) {
        return name;
    }
    char target[4096];
    // readlink adds no closing null byte, so the string is built from the returned length; a
    // failure gives an empty folder.
    const ssize_t n =
        readlink(("/proc/self/fd/" + std::to_string(dirFd)).c_str(), target, sizeof target);
    const std::string folder(target, n > 0 ? static_cast<size_t>(n) : 0);
    return name.empty() ? folder : platform::JoinPath(folder, name);
}

FaultyIo::FaultyIo() = default;
FaultyIo::~FaultyIo() = default;

void FaultyIo::FailAfterBytes(int64_t bytes, const std::string& path) {
    const std::lock_guard lock(mutex_);
    // A negative budget means disarmed, so a negative limit is taken as 0: the next matching
    // transfer of at least one byte fails.
    budget_ = bytes < 0 ? 0 : bytes;
    budgetPath_ = path;
}

void FaultyIo::FailNextSync(const std::string& path) {
    const std::lock_guard lock(mutex_);
    failSync_ = true;
    failSyncPath_ = path;
}

void FaultyIo::CrashAtEvent(int64_t n) {
    const std::lock_guard lock(mutex_);
    crashCountdown_ = n;
}

void FaultyIo::FailDirectWrite(int64_t nth) {
    const std::lock_guard lock(mutex_);
    directWriteCountdown_ = nth;
}

void FaultyIo::Observe(std::function<void(const FileIoEvent&)> observer) {
    const std::lock_guard lock(mutex_);
    observers_.push_back(std::move(observer));
}

void FaultyIo::SetMountIds(std::function<std::optional<uint64_t>(const std::string&)> lookUp) {
    const std::lock_guard lock(mutex_);
    mountIds_ = std::move(lookUp);
}

void FaultyIo::BeforeOpenFolder(std::function<void(const std::string&)> hook) {
    const std::lock_guard lock(mutex_);
    beforeOpenFolder_ = std::move(hook);
}

void FaultyIo::KeepFoldersInPlace(std::function<bool(const std::string&)> keeps) {
    const std::lock_guard lock(mutex_);
    keepsInPlace_ = std::move(keeps);
}

// Reads and writes draw on the same budget. With 10 left, a write of 6 passes and leaves 4;
// another of 6 is cut to 4, and the call after that fails and disarms.
size_t FaultyIo::Allowed(const std::string& path, size_t count, bool& fail) {
    const std::lock_guard lock(mutex_);
    fail = false;
    if (budget_ < 0 || (!budgetPath_.empty() && budgetPath_ != path)) {
        return count;
    }
    if (static_cast<int64_t>(count) <= budget_) {
        budget_ -= static_cast<int64_t>(count);
        return count;
    }
    if (budget_ > 0) {
        // The part below the limit passes; the call for the rest fails.
        const auto allowed = static_cast<size_t>(budget_);
        budget_ = 0;
        // Ties the failure to the file whose transfer was cut short, so that another worker's I/O
        // in between does not take it.
        budgetPath_ = path;
        return allowed;
    }
    budget_ = -1;
    fail = true;
    return 0;
}

void FaultyIo::CountEvent() {
    const std::lock_guard lock(mutex_);
    if (crashCountdown_ > 0 && --crashCountdown_ == 0) {
        ::_exit(kCrashExitCode);
    }
}

void FaultyIo::Notify(const FileIoEvent& event) {
    // Holding the lock keeps events one at a time; as it is recursive, an observer can do file I/O
    // on this thread. It must not call Observe, which could move the vector being walked.
    const std::lock_guard lock(mutex_);
    for (const auto& observer : observers_) {
        observer(event);
    }
}

int FaultyIo::OpenAt(int dirFd, const std::string& name, int flags, mode_t mode) {
    std::function<void(const std::string&)> hook;
    {
        // The hook is copied, then called without the lock, so that other threads can go on while
        // it does file work.
        const std::lock_guard lock(mutex_);
        hook = beforeOpenFolder_;
    }
    if (hook && (flags & O_DIRECTORY)) {
        hook(PathAt(dirFd, name));
    }
    return PosixIo::OpenAt(dirFd, name, flags, mode);
}

ssize_t FaultyIo::ReadAt(int fd, void* buffer, size_t count, off_t offset,
                         const std::string& path) {
    bool fail = false;
    const size_t allowed = Allowed(path, count, fail);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return PosixIo::ReadAt(fd, buffer, allowed, offset, path);
}

ssize_t FaultyIo::WriteAt(int fd, const void* buffer, size_t count, off_t offset,
                          const std::string& path) {
    CountEvent();
    {
        const std::lock_guard lock(mutex_);
        const int flags = fcntl(fd, F_GETFL);
        // A failed fcntl returns -1, which has every bit set, hence the test of flags before
        // O_DIRECT. Writes without that flag leave the countdown alone.
        if (directWriteCountdown_ > 0 && flags >= 0 && (flags & O_DIRECT) &&
            --directWriteCountdown_ == 0) {
            errno = EINVAL;
            return -1;
        }
    }
    bool fail = false;
    const size_t allowed = Allowed(path, count, fail);
    if (fail) {
        errno = EIO;
        return -1;
    }
    const ssize_t n = PosixIo::WriteAt(fd, buffer, allowed, offset, path);
    if (n > 0) {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        // Reports the n bytes written, which may be fewer than asked for. fillByte starts as the
        // first byte and drops to -1 at the first that differs: 7 7 7 gives 7, 7 7 8 gives -1.
        FileIoEvent event{FileIoEvent::Write, path, offset, static_cast<size_t>(n), bytes[0]};
        for (ssize_t i = 1; i < n; ++i) {
            if (bytes[i] != bytes[0]) {
                event.fillByte = -1;
                break;
            }
        }
        Notify(event);
    }
    return n;
}

int FaultyIo::Truncate(int fd, off_t length, const std::string& path) {
    CountEvent();
    const int result = PosixIo::Truncate(fd, length, path);
    if (result == 0) {
        Notify({FileIoEvent::Truncate, path, length});
    }
    return result;
}

int FaultyIo::SyncData(int fd, const std::string& path) {
    CountEvent();
    {
        const std::lock_guard lock(mutex_);
        // A flush of another file leaves the fault armed; the one that matches fails without the
        // real flush being made.
        if (failSync_ && (failSyncPath_.empty() || failSyncPath_ == path)) {
            failSync_ = false;
            errno = EIO;
            return -1;
        }
    }
    const int result = PosixIo::SyncData(fd, path);
    if (result == 0) {
        Notify({FileIoEvent::Sync, path});
    }
    return result;
}

bool FaultyIo::KeepsItsPlace(int dirFd, const std::string& name) {
    std::function<bool(const std::string&)> keeps;
    {
        const std::lock_guard lock(mutex_);
        keeps = keepsInPlace_;
    }
    return keeps && keeps(PathAt(dirFd, name));
}

int FaultyIo::RenameAt(int fromDirFd, const std::string& from, int toDirFd, const std::string& to,
                       unsigned flags) {
    // The predicate is asked about the source only, not about the name it would move to.
    if (KeepsItsPlace(fromDirFd, from)) {
        errno = EBUSY;
        return -1;
    }
    return PosixIo::RenameAt(fromDirFd, from, toDirFd, to, flags);
}

int FaultyIo::UnlinkAt(int dirFd, const std::string& name, int flags) {
    if ((flags & AT_REMOVEDIR) && KeepsItsPlace(dirFd, name)) {
        errno = EBUSY;
        return -1;
    }
    return PosixIo::UnlinkAt(dirFd, name, flags);
}

int FaultyIo::StatxAt(int dirFd, const std::string& name, int flags, unsigned mask,
                      struct statx* result) {
    std::function<std::optional<uint64_t>(const std::string&)> lookUp;
    {
        const std::lock_guard lock(mutex_);
        lookUp = mountIds_;
    }
    const int status = PosixIo::StatxAt(dirFd, name, flags, mask, result);
    // The id is replaced only for a caller that asked for it. Setting the mask bit marks the field
    // as filled even where the kernel left it out.
    if (status == 0 && lookUp && (mask & STATX_MNT_ID)) {
        if (const auto id = lookUp(PathAt(dirFd, name))) {
            result->stx_mnt_id = *id;
            result->stx_mask |= STATX_MNT_ID;
        }
    }
    return status;
}

}  // namespace quenzel::testing
