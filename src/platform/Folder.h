#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenzel::platform {

enum class EntryKind {
    File,    // a regular file
    Folder,  // a directory (never a link to one)
    Other,   // symbolic links, devices, FIFOs, sockets: never followed or opened
};

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

// An open folder. Everything below it is reached through its descriptor, one
// name at a time and never through a link, so a folder swapped for a link while
// a command runs leads nowhere.
class Folder {
  public:
    // The folder at path; its last component must not be a link, and an empty
    // path is refused. Throws core::EFileError naming the folder and the reason.
    static Folder Open(const std::string& path);

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

    // The mount the folder lies on: the kernel's mount id where it gives one, else
    // the file system's device number. A subfolder with another value is a mount
    // point (another file system, or a bind mount), which walks do not enter.
    uint64_t MountId() const;

    // The subfolder called name, or nothing (errno set) when it is not a folder,
    // is a link or cannot be opened.
    std::optional<Folder> OpenChild(const std::string& name) const;
    // The entries in the order the file system returns them, without "." and "..".
    // False (errno set) when the folder cannot be read.
    bool List(std::vector<FolderEntry>& entries) const;

    // For a path below this folder (this folder's path, "/", then names): opens
    // the folder that holds it, walking down from here, and gives the last name.
    // Throws core::EFileError naming path when a folder on the way is missing or
    // is not a folder.
    Folder OpenParentOf(const std::string& path, std::string& name) const;
    // The folder at relative (names joined by "/") below this one, walking down
    // from here; "" opens this folder again. Throws like OpenParentOf.
    Folder OpenBelow(const std::string& relative) const;

  private:
    Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::string path_;
};

// Gives the owner write permission again, keeping the other bits; never follows
// a link. With beneath, path is reached through that folder. Failures are
// ignored: the caller goes on either way.
void ClearReadOnly(const std::string& path, const Folder* beneath = nullptr);
// The same for the entry name of the folder open as dirFd.
void ClearReadOnlyAt(int dirFd, const std::string& name);

// Renames from (fromDirFd, from) to (toDirFd, to) without replacing an entry
// already called to; where the file system cannot promise that, it looks first.
// False (errno set) on failure.
bool RenameWithoutReplacing(int fromDirFd, const std::string& from, int toDirFd,
                            const std::string& to);

// The folder holding path ("." for a bare name, "/" for a name at the root).
std::string ParentFolderOf(const std::string& path);

// Flushes the folder at path, so that names created, renamed or removed in it
// survive a power cut. Failures are ignored: the caller's data is already safe
// or lost either way.
void SyncFolder(const std::string& path);

// path made absolute against the working folder (links are not resolved).
std::string AbsolutePath(const std::string& path);

// folder + "/" + name without doubling the separator after "/".
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace quenzel::platform
