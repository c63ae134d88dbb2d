/*
 * Opens regular files without following a link at the last name, locks them if asked, and does
 * positioned I/O on them. The ways to open end in OpenChecked, which opens, wraps the descriptor
 * in a File, locks, and only then records identity and size. Opens, reads, writes, truncation and
 * data syncs go through Io(), so a substituted FileIo sees them, and their errno values become
 * EFileError. The descriptor carries the locks: moving a File hands them over, closing it gives
 * them up.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/FileIo.h"
#include "platform/Folder.h"

namespace quenzel::platform {

using core::EFileError;
using core::Fill;
using core::Tr;

namespace {

std::string Describe(mode_t mode) {
    if (S_ISLNK(mode))
        return core::Tr("it is a symbolic link");
    if (S_ISDIR(mode))
        return core::Tr("it is a folder");
    if (S_ISFIFO(mode))
        return core::Tr("it is a named pipe");
    if (S_ISSOCK(mode))
        return core::Tr("it is a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return core::Tr("it is a device");
    return core::Tr("it is not a regular file");
}

EFileError CannotOpen(const std::string& path, const std::string& reason) {
    return EFileError(path, Fill(Tr("Cannot open \"%1\": %2"), {path, reason}));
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
    // Kept in a local so that the folder lives until OpenAt is done with its descriptor.
    const Folder parent = beneath->OpenParentOf(path, name);
    return OpenAt(parent.Fd(), name, path, access, locked);
}

File File::OpenExclusiveAt(int dirFd, const std::string& name, const std::string& path,
                           Access access) {
    return OpenAt(dirFd, name, path, access, true);
}

// The look before the open keeps devices and pipes from being opened at all, since opening one can
// have effects of its own. It cannot settle the matter, as the entry may change right after it;
// OpenChecked looks again at what was really opened.
File File::OpenAt(int dirFd, const std::string& name, const std::string& path, Access access,
                  bool locked) {
    struct stat before {};
    if (fstatat(dirFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        throw EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), path, errno);
    }
    if (!S_ISREG(before.st_mode)) {
        throw NotRegular(path, before.st_mode);
    }
    return OpenChecked(dirFd, name, path, access, locked, false, false);
}

// Only ReadWrite asks for the write permission back; a read needs none, so the file's mode is left
// alone.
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
    int fd = Io().OpenAt(dirFd, name, flags, 0);
    // Tried once more only: if the permission was not what stood in the way, the second failure is
    // reported below.
    if (fd < 0 && errno == EACCES && clearReadOnly) {
        ClearReadOnlyAt(dirFd, name);
        fd = Io().OpenAt(dirFd, name, flags, 0);
    }
    if (fd < 0) {
        const int error = errno;
        // With O_NOFOLLOW, ELOOP is how the open reports a link as the last part of the name.
        if (error == ELOOP) {
            throw NotRegular(path, S_IFLNK);
        }
        if (listed && (error == ENOENT || error == ENOTDIR)) {
            throw EFileError(path, Fill(Tr("Cannot open \"%1\": it was removed or moved"), {path}),
                             error);
        }
        throw EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), path, error);
    }
    // From here on the File owns the descriptor, so each throw below closes it and drops any lock
    // already taken.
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
        throw EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), path, errno);
    }
    if (!S_ISREG(after.st_mode)) {
        throw NotRegular(path, after.st_mode);
    }
    // For an unlocked open these are a snapshot: the size may change at once, while the identity
    // stays that of this descriptor.
    file.identity_ = {after.st_dev, after.st_ino};
    file.openedSize_ = after.st_size;
    // The mask drops the file type and keeps the permission and set-id bits: 0100444 becomes 0444,
    // then 0644 with the owner's write bit.
    if (clearReadOnly && !(after.st_mode & S_IWUSR)) {
        // Opened all the same (a privileged user): the permission comes back anyway.
        (void)!fchmod(fd, (after.st_mode & 07777) | S_IWUSR);
    }
    return file;
}

// Neither lock waits: a holder elsewhere makes this throw at once. If the second lock is refused,
// the first goes when the File being opened is destroyed.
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
        // errno is passed by value, so the fstat inside refused cannot overwrite it.
        throw refused(core::TrLater("Cannot lock \"%1\": %2"), errno);
    }
    // Start and length stay 0, which covers the whole file however far it grows. A write lock
    // needs a descriptor open for writing, so Read access takes a read lock here; the flock is
    // exclusive either way.
    struct flock lock {};
    lock.l_type = access == Access::Read ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
        throw refused(core::TrLater("Cannot lock \"%1\": %2"), errno);
    }
}

// O_EXCL tells a new file from an existing one, and only a new name needs its folder flushed. The
// first descriptor is closed and the file opened again, so that both cases pass the same checks
// and locks; another program may lock it in between, which then shows as in use. A link at path
// also gives EEXIST and is refused by that second open.
File File::CreateOrOpenExclusive(const std::string& path) {
    const int fd =
        Io().OpenAt(AT_FDCWD, path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        SyncFolder(ParentFolderOf(path));
    } else if (errno != EEXIST) {
        throw EFileError::FromErrno(core::TrLater("Cannot create \"%1\": %2"), path, errno);
    }
    return OpenExclusive(path, Access::ReadWrite);
}

// The source is left with -1, so its destructor does not close the descriptor, and with it the
// locks, under the new owner.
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
        throw EFileError::FromErrno(core::TrLater("Cannot read the attributes of \"%1\": %2"),
                                    path_, errno);
    }
    // The cast comes before the product to keep it in 64 bits; 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t File::Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        throw EFileError::FromErrno(core::TrLater("Cannot read the size of \"%1\": %2"), path_,
                                    errno);
    }
    return st.st_size;
}

// One call may return less than asked: of 10000 bytes, a first read of 4096 leaves 5904 to be
// asked for at offset + 4096. A read of 0 is the end of the file, and EINTR just tries again.
size_t File::ReadAt(uint8_t* buffer, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = Io().ReadAt(fd_, buffer + done, count - done,
                                      offset + static_cast<int64_t>(done), path_);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError::FromErrno(core::TrLater("Cannot read \"%1\": %2"), path_, errno);
        }
        if (n == 0) {
            return done;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

// Set to 0 first and updated after each piece, *written is right whenever an error is thrown: 8192
// if the third 4096-byte piece fails.
void File::WriteAt(const uint8_t* buffer, size_t count, int64_t offset, size_t* written) {
    if (written)
        *written = 0;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = Io().WriteAt(fd_, buffer + done, count - done,
                                       offset + static_cast<int64_t>(done), path_);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError::FromErrno(core::TrLater("Cannot write \"%1\": %2"), path_, errno);
        }
        if (n == 0) {
            // Nothing taken and no reason given: retrying would spin forever.
            throw EFileError::FromErrno(core::TrLater("Cannot write \"%1\": %2"), path_, ENOSPC);
        }
        done += static_cast<size_t>(n);
        if (written)
            *written = done;
    }
}

void File::Truncate(int64_t length) {
    if (Io().Truncate(fd_, length, path_) != 0) {
        throw EFileError::FromErrno(core::TrLater("Cannot set the length of \"%1\": %2"), path_,
                                    errno);
    }
}

void File::Sync() {
    if (Io().SyncData(fd_, path_) != 0) {
        throw EFileError::FromErrno(core::TrLater("Cannot flush \"%1\": %2"), path_, errno);
    }
}

// Gives no durability, as neither the file's metadata nor the disk's own cache is flushed, so Sync
// is still needed. A count of 0 means up to the end of the file.
void File::StartWriteback(int64_t offset, int64_t count) {
    ::sync_file_range(fd_, offset, count, SYNC_FILE_RANGE_WRITE);
}

// The present flags are read first so that only O_DIRECT changes. Reads through this File fall
// under the same alignment rules while it is on.
bool File::SetDirectIo(bool on) {
    const int flags = fcntl(fd_, F_GETFL);
    return flags >= 0 && fcntl(fd_, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

// fd_ is cleared before the close: Linux releases the descriptor even when close reports an error,
// and a second close could hit a number already reused. A repeated Close does nothing.
void File::Close() {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) {
        throw EFileError::FromErrno(core::TrLater("Cannot close \"%1\": %2"), path_, errno);
    }
}

}  // namespace quenzel::platform
