#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenzel::platform {

enum class Access { Read, ReadWrite };

// A regular file opened sharing nothing: no symbolic link is followed, and the
// file is held under an exclusive flock and an OFD lock until it is closed.
// Every failure throws core::EFileError naming the file and the reason.
class File {
  public:
    static File OpenExclusive(const std::string& path, Access access);

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    File(const File&) = delete;
    ~File();

    const std::string& Path() const { return path_; }
    int64_t Size() const;
    // Reads up to count bytes at offset; fewer only at the end of the file.
    size_t ReadAt(uint8_t* buffer, size_t count, int64_t offset);
    // Writes all count bytes at offset. On failure *written (when given) holds how
    // many bytes did reach the file before the error was thrown.
    void WriteAt(const uint8_t* buffer, size_t count, int64_t offset, size_t* written = nullptr);
    void Truncate(int64_t length);
    void Sync();   // the data reaches the disk before this returns
    void Close();  // reports a failing close; the destructor closes silently

  private:
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::string path_;
};

// Test seam: the read or write that would pass `bytes` more bytes of file I/O
// from now fails with EIO (after doing the part below the limit), once.
void FailIoAfterBytes(int64_t bytes);
void DisarmIoFailure();

// Test seam: the next Sync fails with EIO, once.
void FailNextSync();
void DisarmSyncFailure();

}  // namespace quenzel::platform
