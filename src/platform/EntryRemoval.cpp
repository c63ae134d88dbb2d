/*
 * Explains, as text for the user, why a folder entry is no longer the expected file or why
 * unlinking it would be refused. Both checks work from an open folder descriptor, look at the
 * entry itself rather than at a link's target, and change nothing. An empty result means only that
 * no obstacle was found at that moment, so the removal itself can still fail.
 */
#include "platform/EntryRemoval.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Translate.h"

namespace quenzel::platform {

namespace {

// Called only once S_ISREG has failed, so the last case covers pipes, sockets and devices.
std::string Describe(mode_t mode) {
    if (S_ISLNK(mode))
        return core::Tr("it is now a link");
    if (S_ISDIR(mode))
        return core::Tr("it is now a folder");
    return core::Tr("it is now a special file");
}

// A kernel that does not report mount ids leaves STATX_MNT_ID out of stx_mask; no value therefore
// means unknown, not unmounted.
std::optional<uint64_t> MountIdAt(int dirFd, const char* name, int flags) {
    struct statx st {};
    if (statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &st) == 0 &&
        (st.stx_mask & STATX_MNT_ID)) {
        return st.stx_mnt_id;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WhyNotTheSameFile(int dirFd, const std::string& name,
                                             std::pair<dev_t, ino_t> identity) {
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? core::Tr("it was removed") : std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return Describe(st.st_mode);
    }
    // Both halves are compared, since inode numbers are unique only within one file system.
    if (std::make_pair(st.st_dev, st.st_ino) != identity) {
        return core::Tr("it was replaced by another file");
    }
    return std::nullopt;
}

std::optional<std::string> WhyNotRemovable(int dirFd, const std::string& name) {
    // Removing an entry takes write and search permission on the folder, not on the file.
    // AT_EACCESS asks for the effective user, whose rights count for the unlink, rather than the
    // real one.
    if (faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS) {
            return core::Tr("it lies on a read-only file system");
        }
        if (errno == EACCES || errno == EPERM) {
            return core::Tr("its folder cannot be written by this user");
        }
        return std::strerror(errno);
    }
    struct stat folder {};
    struct stat entry {};
    if (fstat(dirFd, &folder) != 0 ||
        fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::strerror(errno);
    }
    const uid_t user = geteuid();
    // In a sticky folder (/tmp) only the owner of the entry or of the folder may remove it.
    if ((folder.st_mode & S_ISVTX) && user != 0 && user != folder.st_uid && user != entry.st_uid) {
        return core::Tr("its folder lets only the file's owner remove it");
    }
    int flags = 0;
    // Append-only counts too: such a folder accepts new names but lets none go. A file system
    // without these flags fails the ioctl, which is no obstacle.
    if (ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
        return core::Tr("its folder is immutable or append-only");
    }
    // A file mounted over the name cannot be unlinked, and what would be
    // overwritten is the mounted one.
    const auto folderMount = MountIdAt(dirFd, "", AT_EMPTY_PATH);
    const auto entryMount = MountIdAt(dirFd, name.c_str(), 0);
    // Compared only when both ids are known, so an unknown mount never counts as a reason.
    if (folderMount && entryMount && *folderMount != *entryMount) {
        return core::Tr("another file system is mounted on it");
    }
    return std::nullopt;
}

}  // namespace quenzel::platform
