/*
 * Writes a file's new content to a temporary sibling and then renames it into place, so a reader
 * of the path sees the old file or the complete new one. WriteBeside does the work for both the
 * replacing and the creating entry points, which differ in the kind of rename. Its TemporaryFile
 * removes the sibling on every exit before Renamed is called. The order is fixed: mode, data, data
 * sync, close, rename, folder sync. FollowLinks is separate: a caller that wants to keep symbolic
 * links resolves the path with it first, because a rename replaces the link itself.
 */
#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/FileIo.h"
#include "platform/Folder.h"

namespace quenzel::platform {

namespace {

// Removes the temporary file unless the rename took it.
class TemporaryFile {
  public:
    // The temporary sits next to the target because a rename cannot cross file systems.
    explicit TemporaryFile(const std::string& target) {
        name_ = target + ".XXXXXX";
        std::vector<char> pattern(name_.begin(), name_.end());
        pattern.push_back('\0');
        // mkostemp overwrites the six X characters in place, hence the writable, null-terminated
        // copy; name_ takes the real name only after success.
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            throw core::EFileError::FromErrno(core::TrLater("Cannot write \"%1\": %2"), target,
                                              errno);
        }
        name_ = pattern.data();
    }
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // After the rename the old name no longer belongs to this object, so it must not be
        // unlinked.
        if (!renamed_) {
            Io().UnlinkAt(AT_FDCWD, name_, 0);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }
    // fd_ is cleared even when close fails, so the destructor cannot close a number that may have
    // been reused.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void Renamed() { renamed_ = true; }

  private:
    std::string name_;
    int fd_ = -1;
    bool renamed_ = false;
};

enum class Existing { Replace, Keep };

// Any throw before Renamed leaves the cleanup to the destructor of temporary. Errors name path,
// not the temporary name.
void WriteBeside(const std::string& path, std::span<const std::string_view> pieces, mode_t mode,
                 Existing existing) {
    auto fail = [&path](int error) {
        return core::EFileError::FromErrno(core::TrLater("Cannot write \"%1\": %2"), path, error);
    };
    TemporaryFile temporary(path);
    // mkostemp creates the file with mode 0600; fchmod sets exactly mode, unaffected by the umask.
    if (fchmod(temporary.Fd(), mode) != 0) {
        throw fail(errno);
    }
    off_t offset = 0;
    for (const auto piece : pieces) {
        // A write may take fewer bytes than asked, so done tracks the position in the piece and
        // offset the position in the file. With pieces of 3 and 5 bytes, the second starts at
        // offset 3. Empty pieces are skipped.
        for (size_t done = 0; done < piece.size();) {
            const ssize_t n = Io().WriteAt(temporary.Fd(), piece.data() + done, piece.size() - done,
                                           offset, path);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw fail(errno);
            }
            done += static_cast<size_t>(n);
            offset += n;
        }
    }
    // The data must reach the disk before the rename, or a crash could leave path naming an
    // incomplete file. A failed close counts as a failed write.
    if (Io().SyncData(temporary.Fd(), path) != 0 || temporary.Close() != 0) {
        throw fail(errno);
    }
    // Existence is tested by the rename itself, which leaves no gap in which another process could
    // create path unnoticed.
    if (existing == Existing::Keep) {
        if (!RenameWithoutReplacing(AT_FDCWD, temporary.Name(), AT_FDCWD, path)) {
            if (errno == EEXIST) {
                throw core::EFileError(
                    path, core::Fill(core::Tr("Cannot create \"%1\": it exists"), {path}), EEXIST);
            }
            throw fail(errno);
        }
    } else if (Io().RenameAt(AT_FDCWD, temporary.Name(), AT_FDCWD, path, 0) != 0) {
        throw fail(errno);
    }
    temporary.Renamed();
    // The rename itself is durable only once the folder is flushed.
    SyncFolder(ParentFolderOf(path));
}

// As many as the kernel follows in one path before it calls it a loop.
constexpr int kMaxLinks = 40;

}  // namespace

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    // Each round resolves one link; after 40 have been followed, a 41st ends in ELOOP.
    for (int followed = 0;; ++followed) {
        struct stat st {};
        // A failing lstat also ends the walk, so a dangling link yields its missing target.
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        if (followed == kMaxLinks) {
            throw core::EFileError::FromErrno(
                core::TrLater("Cannot follow the links of \"%1\": %2"), path, ELOOP);
        }
        // Some links, such as those in /proc, report size 0, so PATH_MAX stands in. The extra byte
        // reveals truncation: for a size of 10 the buffer holds 11, and a result of 11 means the
        // link grew after lstat.
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            throw core::EFileError::FromErrno(
                core::TrLater("Cannot follow the links of \"%1\": %2"), path,
                n < 0 ? errno : ENAMETOOLONG);
        }
        const std::string next(target.data(), static_cast<size_t>(n));
        current = !next.empty() && next[0] == '/' ? next : JoinPath(ParentFolderOf(current), next);
    }
}

void ReplaceFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
    const std::string_view whole(bytes);
    ReplaceFileAtomically(path, std::span<const std::string_view>(&whole, 1), mode);
}

void ReplaceFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                           mode_t mode) {
    WriteBeside(path, pieces, mode, Existing::Replace);
}

void CreateFileAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
    const std::string_view whole(bytes);
    WriteBeside(path, std::span<const std::string_view>(&whole, 1), mode, Existing::Keep);
}

}  // namespace quenzel::platform
