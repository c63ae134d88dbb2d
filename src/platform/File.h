#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace quenzel::platform {

class Folder;

enum class Access { Read, ReadWrite };

constexpr size_t kDirectIoAlignment = 4096;

// A regular file opened sharing nothing: no symbolic link is followed, and the
// file is held under an exclusive flock and an OFD lock until it is closed.
// Every failure throws core::EFileError naming the file and the reason.
class File {
  public:
    // With beneath, path lies below that folder and is reached through it.
    static File OpenExclusive(const std::string& path, Access access,
                              const Folder* beneath = nullptr);
    // The entry name of the folder open as dirFd (AT_FDCWD: name is a path);
    // path is what messages call it.
    static File OpenExclusiveAt(int dirFd, const std::string& name, const std::string& path,
                                Access access);
    // For an entry a folder walk has just listed as a regular file: no look
    // before the open (the listing was it), and the look after it still refuses
    // whatever was swapped in. A file whose owner may not write it (for
    // ReadWrite) gets that permission back first, as ClearReadOnly gives it.
    static File OpenListedAt(int dirFd, const std::string& name, const std::string& path,
                             Access access, bool locked);
    // For reading only and taking no lock, so that whoever probes or opens the
    // file meanwhile is not turned away; no link is followed either.
    static File OpenUnlocked(const std::string& path, const Folder* beneath = nullptr);
    // For reading and writing, created (owner only) when missing; the same locks.
    // A new file's folder is flushed, so that its name survives a power cut.
    static File CreateOrOpenExclusive(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    File(const File&) = delete;
    ~File();

    const std::string& Path() const { return path_; }
    int64_t Size() const;
    // The size the open found, without asking again (the file is held locked
    // from then on).
    int64_t SizeWhenOpened() const { return openedSize_; }
    // The file's device and inode, to compare with other programs' open files
    // (as found when it was opened: they never change).
    std::pair<dev_t, ino_t> Identity() const { return identity_; }
    // The last modification, in nanoseconds since 1970.
    int64_t ModifiedNs() const;
    // Reads up to count bytes at offset; fewer only at the end of the file.
    size_t ReadAt(uint8_t* buffer, size_t count, int64_t offset);
    // Writes all count bytes at offset. On failure *written (when given) holds how
    // many bytes did reach the file before the error was thrown.
    void WriteAt(const uint8_t* buffer, size_t count, int64_t offset, size_t* written = nullptr);
    void Truncate(int64_t length);
    void Sync();  // the data reaches the disk before this returns
    // Starts writing the range to the disk without waiting, so that a later Sync
    // is short. Only a hint: failures are ignored.
    void StartWriteback(int64_t offset, int64_t count);
    // Writes bypass the page cache while on; buffers, offsets and counts must
    // then be multiples of kDirectIoAlignment. False when the file system
    // cannot (the file stays as it was).
    bool SetDirectIo(bool on);
    void Close();  // reports a failing close; the destructor closes silently

  private:
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void Lock(Access access);  // the exclusive flock and the OFD lock, or InUse
    static File OpenBeneath(const std::string& path, Access access, const Folder* beneath,
                            bool locked);
    static File OpenAt(int dirFd, const std::string& name, const std::string& path, Access access,
                       bool locked);
    // The open itself, once the entry is known to be a regular file.
    static File OpenChecked(int dirFd, const std::string& name, const std::string& path,
                            Access access, bool locked, bool clearReadOnly, bool listed);

    int fd_;
    std::string path_;
    std::pair<dev_t, ino_t> identity_{};
    int64_t openedSize_ = 0;
};

}  // namespace quenzel::platform
