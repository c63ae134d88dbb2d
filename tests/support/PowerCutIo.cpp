/*
 * Imitates a power cut: the real calls go ahead while the means to take them back are kept, then
 * at a chosen event a seeded part of what was not yet flushed is undone and the process ends. For
 * file contents it keeps the old pages and length since the last flush; for folders, a list of
 * operations with hard links to files they displaced. SyncData forgets the first for one file,
 * SyncFolder the second for all folders. Event runs before the real call, so the cut comes in its
 * place.
 */
#include "support/PowerCutIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/CrashingChild.h"

namespace quenzel::testing {

namespace {

// An open of its own of what fd is open as (the caller may close fd meanwhile),
// sharing none of its locks.
int Reopen(int fd, int flags) {
    // AT_FDCWD is a marker, not an open descriptor, so it has no entry below /proc/self/fd.
    if (fd == AT_FDCWD) {
        return ::open(".", flags | O_CLOEXEC);
    }
    return ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags | O_CLOEXEC);
}

int ReopenFolder(int fd) {
    return Reopen(fd, O_PATH | O_DIRECTORY);
}

// Links are not followed, so a dangling one exists too. folder is set only when the result is
// true.
bool Exists(int dirFd, const std::string& name, bool* folder = nullptr) {
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (folder) {
        *folder = S_ISDIR(st.st_mode);
    }
    return true;
}

}  // namespace

PowerCutIo::PowerCutIo(uint64_t seed, const std::string& backups)
    : random_(seed), backups_(::open(backups.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

PowerCutIo::~PowerCutIo() {
    for (auto& [identity, file] : files_) {
        ::close(file.fd);
    }
    // Has to come before backups_ is closed, since the backups are unlinked through it.
    Commit();
    ::close(backups_);
}

void PowerCutIo::CutAtEvent(int64_t n) {
    const std::lock_guard lock(mutex_);
    cutCountdown_ = n;
}

void PowerCutIo::Event() {
    if (cutCountdown_ > 0 && --cutCountdown_ == 0) {
        Cut();
    }
}

void PowerCutIo::Cut() {
    for (auto& [identity, file] : files_) {
        struct stat st {};
        fstat(file.fd, &st);
        const off_t current = st.st_size;
        // A grown length only with the bytes it added, as ext4's ordered mode
        // writes them before the size.
        const bool keepsLength = random_() % 2 == 0;
        const off_t length = keepsLength ? current : file.flushedLength;
        // In a file that grew, pages from the one holding the old end onwards count as written.
        // With a flushed length of two and a half pages, only the first two can be dropped or
        // torn.
        const off_t appended =
            length > file.flushedLength ? file.flushedLength / kPageSize * kPageSize : length;
        for (const auto& [offset, page] : file.oldPages) {
            // 0: written, 1: dropped, 2: torn after a seeded number of sectors.
            const auto choice = offset >= appended ? 0 : random_() % 3;
            const size_t newSectors =
                choice == 0   ? kPageSize / kSectorSize
                : choice == 1 ? 0
                              : 1 + static_cast<size_t>(random_() % (kPageSize / kSectorSize - 1));
            // A torn page keeps its new sectors at the front and gets the old bytes back behind
            // them. If a page had eight sectors, 1 to 7 of them would stay new.
            const size_t from = newSectors * kSectorSize;
            if (from < kPageSize) {
                (void)!::pwrite(file.fd, page.data() + from, kPageSize - from,
                                offset + static_cast<off_t>(from));
            }
        }
        (void)!::ftruncate(file.fd, length);
        // A cut not made durable leaves the bytes it cut where they were.
        for (const auto& [offset, page] : file.oldPages) {
            // Finds work only where the file had shrunk and gets its old length back: flushed at
            // 100 bytes and now 40, it regains bytes 40 to 99. ftruncate has just filled that gap
            // with zeros, so this must follow it.
            const off_t from = std::max(offset, current);
            const off_t to = std::min<off_t>(offset + static_cast<off_t>(kPageSize), length);
            if (from < to) {
                (void)!::pwrite(file.fd, page.data() + (from - offset),
                                static_cast<size_t>(to - from), from);
            }
        }
    }
    // Anything from no operation to all of them survives, as an unbroken run from the oldest. The
    // rest are undone newest first, since a later one may build on an earlier: of 3 with kept 1,
    // the third goes, then the second.
    const auto kept = static_cast<size_t>(random_() % (operations_.size() + 1));
    for (size_t i = operations_.size(); i-- > kept;) {
        const auto& op = operations_[i];
        switch (op.kind) {
            case FolderOperation::Created:
                ::unlinkat(op.fromDir, op.from.c_str(), op.folder ? AT_REMOVEDIR : 0);
                break;
            case FolderOperation::Renamed:
                ::renameat(op.toDir, op.to.c_str(), op.fromDir, op.from.c_str());
                // The renamed file has to leave the name first, as linkat refuses one that exists.
                if (!op.backup.empty()) {
                    (void)!::linkat(backups_, op.backup.c_str(), op.toDir, op.to.c_str(), 0);
                }
                break;
            case FolderOperation::Removed:
                if (op.folder) {
                    ::mkdirat(op.fromDir, op.from.c_str(), 0700);
                } else {
                    (void)!::linkat(backups_, op.backup.c_str(), op.fromDir, op.from.c_str(), 0);
                }
                break;
        }
    }
    ::_exit(kCrashExitCode);
}

// Call this before changing the file: on first sight its present size is taken as the flushed
// length. Keyed by device and inode, the entry is shared by all descriptors of a file and outlives
// a rename. With nullptr the change goes untracked.
PowerCutIo::UnflushedFile* PowerCutIo::Track(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return nullptr;
    }
    const auto identity = std::make_pair(st.st_dev, st.st_ino);
    auto found = files_.find(identity);
    if (found == files_.end()) {
        // Old pages are both read and written back through this descriptor, whatever mode fd has.
        const int own = Reopen(fd, O_RDWR);
        if (own < 0) {
            return nullptr;
        }
        found = files_.emplace(identity, UnflushedFile{own, st.st_size, {}}).first;
    }
    return &found->second;
}

void PowerCutIo::KeepPages(UnflushedFile& file, off_t from, off_t to) {
    const auto page = static_cast<off_t>(kPageSize);
    for (off_t offset = from / page * page; offset < to; offset += page) {
        // The first copy since the last flush stands; a second write to the page would otherwise
        // save unflushed bytes as the old ones.
        if (file.oldPages.count(offset)) {
            continue;
        }
        Page old{};
        (void)!::pread(file.fd, old.data(), kPageSize, offset);
        file.oldPages.emplace(offset, old);
    }
}

// The hard link keeps the file's contents reachable after its name is removed or replaced. Hard
// links cannot cross file systems, so backups_ must be on the same one; a failure gives an empty
// string.
std::string PowerCutIo::Backup(int dirFd, const std::string& name) {
    const std::string backup =
        "kept-" + std::to_string(getpid()) + "-" + std::to_string(++backupCount_);
    return ::linkat(dirFd, name.c_str(), backups_, backup.c_str(), 0) == 0 ? backup : "";
}

void PowerCutIo::DropBackup(const std::string& backup) {
    // Runs after failed renames and removals, whose errno the caller has yet to read.
    const int error = errno;
    if (!backup.empty()) {
        ::unlinkat(backups_, backup.c_str(), 0);
    }
    errno = error;
}

void PowerCutIo::Commit() {
    for (const auto& op : operations_) {
        DropBackup(op.backup);
        ::close(op.fromDir);
        if (op.toDir >= 0) {
            ::close(op.toDir);
        }
    }
    operations_.clear();
}

int PowerCutIo::OpenAt(int dirFd, const std::string& name, int flags, mode_t mode) {
    const std::lock_guard lock(mutex_);
    // Looked up before the open, after which the name would exist either way.
    const bool creating = (flags & O_CREAT) && !Exists(dirFd, name);
    if (creating) {
        Event();
    }
    const int fd = PosixIo::OpenAt(dirFd, name, flags, mode);
    if (creating && fd >= 0) {
        operations_.push_back({FolderOperation::Created, ReopenFolder(dirFd), name, -1, "", ""});
    }
    return fd;
}

ssize_t PowerCutIo::WriteAt(int fd, const void* buffer, size_t count, off_t offset,
                            const std::string& path) {
    const std::lock_guard lock(mutex_);
    Event();
    if (auto* file = Track(fd)) {
        KeepPages(*file, offset, offset + static_cast<off_t>(count));
    }
    return PosixIo::WriteAt(fd, buffer, count, offset, path);
}

int PowerCutIo::Truncate(int fd, off_t length, const std::string& path) {
    const std::lock_guard lock(mutex_);
    Event();
    if (auto* file = Track(fd)) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > length) {
            KeepPages(*file, length, st.st_size);
        }
    }
    return PosixIo::Truncate(fd, length, path);
}

int PowerCutIo::SyncData(int fd, const std::string& path) {
    const std::lock_guard lock(mutex_);
    Event();
    const int result = PosixIo::SyncData(fd, path);
    struct stat st {};
    // Only a flush that succeeded makes the contents durable; the next change then starts a new
    // entry from them.
    if (result == 0 && fstat(fd, &st) == 0) {
        const auto found = files_.find({st.st_dev, st.st_ino});
        if (found != files_.end()) {
            ::close(found->second.fd);
            files_.erase(found);
        }
    }
    return result;
}

int PowerCutIo::SyncFolder(int fd, const std::string& path) {
    const std::lock_guard lock(mutex_);
    Event();
    const int result = PosixIo::SyncFolder(fd, path);
    if (result == 0) {
        Commit();
    }
    return result;
}

int PowerCutIo::RenameAt(int fromDirFd, const std::string& from, int toDirFd, const std::string& to,
                         unsigned flags) {
    const std::lock_guard lock(mutex_);
    Event();
    bool folder = false;
    // Taken before the rename, which would drop the replaced file. Folders are left out, as they
    // cannot be hard linked.
    const std::string backup =
        Exists(toDirFd, to, &folder) && !folder ? Backup(toDirFd, to) : std::string();
    const int result = PosixIo::RenameAt(fromDirFd, from, toDirFd, to, flags);
    if (result != 0) {
        DropBackup(backup);
        return result;
    }
    operations_.push_back({FolderOperation::Renamed, ReopenFolder(fromDirFd), from,
                           ReopenFolder(toDirFd), to, backup});
    return result;
}

int PowerCutIo::UnlinkAt(int dirFd, const std::string& name, int flags) {
    const std::lock_guard lock(mutex_);
    Event();
    const bool folder = flags & AT_REMOVEDIR;
    const std::string backup = folder ? std::string() : Backup(dirFd, name);
    const int result = PosixIo::UnlinkAt(dirFd, name, flags);
    if (result != 0) {
        DropBackup(backup);
        return result;
    }
    operations_.push_back(
        {FolderOperation::Removed, ReopenFolder(dirFd), name, -1, "", backup, folder});
    return result;
}

// When work makes fewer than n events nothing is undone, and the result is 0, or 1 if it threw.
int RunCutAt(int64_t n, uint64_t seed, const std::string& backups,
             const std::function<void()>& work) {
    return RunInChild([&] {
        PowerCutIo io(seed, backups);
        io.CutAtEvent(n);
        work();
    });
}

}  // namespace quenzel::testing
