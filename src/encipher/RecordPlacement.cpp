#include "encipher/RecordPlacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/AppFolderGuard.h"
#include "platform/FileSystemId.h"
#include "platform/Folder.h"

namespace quenzel::encipher {

namespace {

// A user's tree can be large; a walk that finds nothing within this many
// entries or levels gives up and the record waits.
constexpr int64_t kMaxEntries = 500000;
constexpr int kMaxDepth = 64;

struct Walk {
    const journal::BegunFile& begun;
    // The journals and the safe: never a candidate, never opened (another
    // Quenzel holds its journal locked).
    const platform::AppFolderFiles& own;
    uint64_t fsid;     // the walk stays on one file system
    uint64_t mountId;  // and on one mount
    int64_t entriesLeft = kMaxEntries;
};

std::optional<platform::File> OpenIfRecorded(int dirFd, const std::string& name,
                                             const std::string& path, const struct stat& st) {
    auto file = platform::File::OpenExclusiveAt(dirFd, name, path, platform::Access::ReadWrite);
    const auto [device, inode] = file.Identity();
    if (device != st.st_dev || inode != st.st_ino) {
        return std::nullopt;  // swapped while it was looked at
    }
    return std::optional<platform::File>(std::move(file));
}

std::optional<platform::File> Search(const platform::Folder& folder, Walk& walk, int depth) {
    std::vector<platform::FolderEntry> entries;
    if (!folder.List(entries)) {
        return std::nullopt;
    }
    walk.entriesLeft -= static_cast<int64_t>(entries.size());
    for (const auto& entry : entries) {
        struct stat st {};
        if (entry.kind != platform::EntryKind::File ||
            fstatat(folder.Fd(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || walk.own.Holds({st.st_dev, st.st_ino}) ||
            !IsRecordedFile(walk.begun, static_cast<uint64_t>(st.st_dev),
                            static_cast<uint64_t>(st.st_ino), walk.fsid)) {
            continue;
        }
        if (auto file = OpenIfRecorded(folder.Fd(), entry.name,
                                       platform::JoinPath(folder.Path(), entry.name), st)) {
            return file;
        }
    }
    if (depth >= kMaxDepth) {
        return std::nullopt;
    }
    for (const auto& entry : entries) {
        if (walk.entriesLeft <= 0) {
            return std::nullopt;
        }
        if (entry.kind != platform::EntryKind::Folder) {
            continue;
        }
        const auto child = folder.OpenChild(entry.name);
        if (!child || child->MountId() != walk.mountId) {
            continue;  // unreadable, a link swapped in, or another file system
        }
        if (auto file = Search(*child, walk, depth + 1)) {
            return file;
        }
    }
    return std::nullopt;
}

// The recorded file below the top folder, or below the folder above it when
// the top folder itself is gone (renamed, as a whole).
std::optional<platform::File> FindBelowTop(const journal::BegunFile& begun) {
    const std::string top = journal::TopFolderOf(begun);
    std::optional<platform::Folder> root;
    bool atTop = true;
    try {
        root.emplace(platform::Folder::Open(top));
    } catch (const core::EFileError&) {
        atTop = false;
        // Gone (renamed as a whole), or no longer a folder one may enter.
        if (top == "/") {
            return std::nullopt;
        }
        try {
            root.emplace(platform::Folder::Open(platform::ParentFolderOf(top)));
        } catch (const core::EFileError&) {
            return std::nullopt;
        }
    }
    const auto own = platform::AppFolderFiles::Find();
    Walk walk{begun, own, platform::FileSystemIdOfFd(root->Fd()), root->MountId()};
    if (auto file = Search(*root, walk, 0)) {
        return file;
    }
    // Moved out beside its top folder (a single file's top folder is its own),
    // it is found one folder up, within what is left of the walk's bound.
    if (!atTop || top == "/") {
        return std::nullopt;
    }
    try {
        const auto parent = platform::Folder::Open(platform::ParentFolderOf(top));
        Walk up{begun, own, platform::FileSystemIdOfFd(parent.Fd()), parent.MountId(),
                walk.entriesLeft};
        return Search(parent, up, 0);
    } catch (const core::EFileError&) {
        return std::nullopt;
    }
}

}  // namespace

bool IsRecordedFile(const journal::BegunFile& begun, uint64_t device, uint64_t inode,
                    uint64_t fsid) {
    if (inode != begun.inode) {
        return false;
    }
    return begun.fsid != 0 && fsid != 0 ? fsid == begun.fsid : device == begun.device;
}

Placement PlaceRecordedFile(const journal::BegunFile& begun) {
    Placement placement;
    struct stat st {};
    const bool found = lstat(begun.path.c_str(), &st) == 0;
    const int error = found ? 0 : errno;
    if (!found && error != ENOENT && error != ENOTDIR) {
        placement.problem =
            core::EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), begun.path, error)
                .what();
        return placement;
    }
    const bool atPath = found && S_ISREG(st.st_mode);
    try {
        if (atPath) {
            const uint64_t device = static_cast<uint64_t>(st.st_dev);
            const uint64_t fsid =
                begun.fsid != 0 ? platform::FileSystemIdAt(begun.path, device) : 0;
            if (IsRecordedFile(begun, device, static_cast<uint64_t>(st.st_ino), fsid)) {
                if (auto file = OpenIfRecorded(AT_FDCWD, begun.path, begun.path, st)) {
                    placement.file.emplace(std::move(*file));
                } else {
                    placement.problem = core::Tr("it was replaced while it was looked at");
                }
                placement.byIdentity = true;
                placement.atItsPath = true;
                return placement;
            }
        }
        if (auto found = FindBelowTop(begun)) {
            placement.file.emplace(std::move(*found));
            placement.byIdentity = true;
            return placement;
        }
        if (atPath) {
            placement.file.emplace(
                platform::File::OpenExclusive(begun.path, platform::Access::ReadWrite));
        }
    } catch (const core::EFileError& e) {
        placement.file.reset();
        placement.problem = e.what();
    }
    return placement;
}

Placement PlaceAtRecordedPath(const journal::BegunFile& begun) {
    Placement placement;
    try {
        placement.file.emplace(
            platform::File::OpenExclusive(begun.path, platform::Access::ReadWrite));
    } catch (const core::EFileError&) {
    }
    return placement;
}

}  // namespace quenzel::encipher
