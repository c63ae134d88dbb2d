#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Test seam: what the file layer did, in order, to any file.
struct FileIoEvent {
    enum Kind { Write, Sync, Truncate } kind;
    std::string path;
    int64_t offset = 0;  // Write: where; Truncate: the new length
    size_t count = 0;    // Write: how many bytes
    int fillByte = -1;   // Write: the value when every byte is the same, else -1
};
void ObserveFileIoForTesting(std::function<void(const FileIoEvent&)> observer);

// Test seam: the read or write that would pass `bytes` more bytes of file I/O
// from now fails with EIO (after doing the part below the limit), once.
void FailIoAfterBytes(int64_t bytes);
// The same, counting only the I/O of the file opened as path: deterministic
// however many workers share the process.
void FailIoOfFileAfterBytes(const std::string& path, int64_t bytes);
void DisarmIoFailure();  // both kinds

// Test seam: the process ends at once (_exit with kCrashExitCode) in place of
// the nth write, truncation or flush of any file from now (counting from 1),
// as if it had been killed there. 0 disarms it.
constexpr int kCrashExitCode = 86;
void CrashAtIoEvent(int64_t n);

// Test seam: the nth write (counting from 1) made while direct I/O is on fails
// with EINVAL before writing anything, once, as on a file system that takes the
// flag but refuses such writes. 0 disarms it.
void FailDirectWriteForTesting(int64_t nth);

// Test seam: the next Sync (of the file opened as path, when given) fails with
// EIO, once.
void FailNextSync(const std::string& path = "");
void DisarmSyncFailure();

}  // namespace quenzel::platform
