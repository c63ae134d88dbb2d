/*
 * Opens, lists and walks folders through descriptors, and holds the path and permission helpers
 * that go with them. A Folder owns its descriptor and carries its path, which serves for messages
 * and for cutting names out of longer paths. OpenParentOf is the centre of the walk: it steps down
 * with OpenChild, one name at a time, and both OpenBelow and ClearReadOnly rely on it. Failures on
 * the way down are told by errno until OpenParentOf turns them into an EFileError, so errno has to
 * be read before another call can change it.
 */
#include "platform/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/FileIo.h"

namespace quenzel::platform {

namespace {

// O_NOFOLLOW covers only the last component of a path, which is why the walk below a folder opens
// each name separately.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

EntryKind KindOf(int dirFd, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        // Some file systems do not fill in the type; only then is the extra fstatat below spent on
        // the entry.
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::Other;
    }
    struct stat st {};
    if (fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Other;
    }
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

// A link opened with O_NOFOLLOW|O_DIRECTORY fails with ELOOP or ENOTDIR; say so plainly.
std::string WhyNotOpened(int dirFd, const std::string& name, int error) {
    struct stat st {};
    // ENOTDIR also comes up for a plain file, so the entry itself is looked at before a link is
    // blamed.
    if ((error == ELOOP || error == ENOTDIR) &&
        fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        return core::Tr("it is a symbolic link, which is not followed");
    }
    return std::strerror(error);
}

}  // namespace

Folder Folder::Open(const std::string& path) {
    const std::string target = path.empty() ? "/" : path;
    const int fd = ::open(target.c_str(), kFolderFlags);
    if (fd < 0) {
        // Kept at once, because the calls that build the message may change errno.
        const int error = errno;
        throw core::EFileError(path,
                               core::Fill(core::Tr("Cannot read folder %1: %2"),
                                          {path, WhyNotOpened(AT_FDCWD, target, error)}),
                               error);
    }
    return Folder(fd, path);
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

uint64_t Folder::MountId() const {
    struct statx st {};
    // The call can succeed without filling in the mount id; stx_mask tells whether the field
    // counts.
    if (Io().StatxAt(fd_, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &st) == 0 &&
        (st.stx_mask & STATX_MNT_ID)) {
        return st.stx_mnt_id;
    }
    // Kernels before 5.8 give no mount id; a bind mount then looks like its source.
    struct stat plain {};
    if (fstat(fd_, &plain) != 0) {
        throw core::EFileError::FromErrno(core::TrLater("Cannot read the attributes of \"%1\": %2"),
                                          path_, errno);
    }
    // The top bit keeps a device number from being taken for a mount id of the same value: device
    // 0x801 becomes 0x8000000000000801.
    return static_cast<uint64_t>(plain.st_dev) | (uint64_t{1} << 63);
}

std::optional<Folder> Folder::OpenChild(const std::string& name) const {
    const std::string path = JoinPath(path_, name);
    const int fd = Io().OpenAt(fd_, name, kFolderFlags, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    return Folder(fd, path);
}

bool Folder::List(std::vector<FolderEntry>& entries) const {
    // When reading fails midway, the entries found so far stay in the list, so the result has to
    // be checked before they are used.
    entries.clear();
    // readdir consumes its descriptor: list through a copy so this one stays usable.
    const int fd = ::openat(fd_, ".", kFolderFlags);
    if (fd < 0) {
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells the two apart. It
    // is cleared before each call, also after KindOf, whose fstatat may have set it.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            entries.push_back({name, KindOf(dirfd(dir), *entry)});
        }
        errno = 0;
    }
    const int error = errno;
    // This closes fd as well, which fdopendir took over, and may change errno, hence the copy
    // taken before it.
    closedir(dir);
    errno = error;
    return error == 0;
}

Folder Folder::OpenParentOf(const std::string& path, std::string& name) const {
    std::string rest;
    // The closing slash keeps siblings out: for a folder "/a", the path "/ab/c" is refused, while
    // "/a/b/c" leaves "b/c" to walk.
    const std::string prefix = path_.empty() || path_.back() == '/' ? path_ : path_ + "/";
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) {
        throw core::EFileError(
            path, core::Fill(core::Tr("Cannot open \"%1\": it is not inside %2"), {path, path_}));
    }
    rest = path.substr(prefix.size());
    // The walk starts on a descriptor of its own, so that replacing parent below never closes the
    // one this folder holds.
    Folder parent(::openat(fd_, ".", kFolderFlags), path_);
    if (parent.fd_ < 0) {
        throw core::EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), path, errno);
    }
    // For "b/c/d" the loop opens b, then c, and leaves "d" as the name. That last name is not
    // opened, so it need not exist.
    size_t start = 0;
    for (size_t slash; (slash = rest.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string component = rest.substr(start, slash - start);
        auto child = parent.OpenChild(component);
        if (!child) {
            const int error = errno;
            // Translators: %2 is the folder on the way that could not be opened, %3 why.
            throw core::EFileError(path, core::Fill(core::Tr("Cannot open \"%1\": %2: %3"),
                                                    {path, parent.path_ + "/" + component,
                                                     WhyNotOpened(parent.fd_, component, error)}));
        }
        // The move assignment closes the folder just left, so a deep path does not pile up open
        // descriptors.
        parent = std::move(*child);
    }
    name = rest.substr(start);
    return parent;
}

Folder Folder::OpenBelow(const std::string& relative) const {
    // The parent of a name inside the folder wanted is that folder.
    const std::string inside = relative.empty() ? "-" : relative + "/-";
    std::string name;
    return OpenParentOf(JoinPath(path_, inside), name);
}

void ClearReadOnly(const std::string& path, const Folder* beneath) {
    try {
        if (!beneath) {
            ClearReadOnlyAt(AT_FDCWD, path);
            return;
        }
        std::string name;
        const Folder parent = beneath->OpenParentOf(path, name);
        ClearReadOnlyAt(parent.Fd(), name);
    } catch (const core::EFileError&) {
    }
}

void ClearReadOnlyAt(int dirFd, const std::string& name) {
    struct stat st {};
    // Only a regular file without the owner's write bit goes further: 0444 becomes 0644. The mask
    // 07777 drops the file type, which is not part of the permissions.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & S_IWUSR)) {
        return;
    }
    (void)!fchmodat(dirFd, name.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
}

bool RenameWithoutReplacing(int fromDirFd, const std::string& from, int toDirFd,
                            const std::string& to) {
    if (Io().RenameAt(fromDirFd, from, toDirFd, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL alone leads to the second way; another error, such as EEXIST for a name already
    // taken, is final.
    if (errno != EINVAL) {
        return false;
    }
    // Network and FUSE file systems may not know the flag.
    struct stat st {};
    if (fstatat(toDirFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // The look succeeded and set no error, so the code a refused rename would give is put in
        // by hand.
        errno = EEXIST;
        return false;
    }
    return Io().RenameAt(fromDirFd, from, toDirFd, to, 0) == 0;
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". The parent of "/" is "/" again, so a loop
// going up has to stop there itself.
std::string ParentFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char buffer[4096];
    // A working folder whose path does not fit the buffer makes getcwd fail with ERANGE, which
    // ends in the exception too.
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        throw core::EFileError::FromErrno(
            core::TrLater("Cannot find the working folder for \"%1\": %2"), path, errno);
    }
    return JoinPath(buffer, path);
}

void SyncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        Io().SyncFolder(fd, path);
        ::close(fd);
    }
}

}  // namespace quenzel::platform
