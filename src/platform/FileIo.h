#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace quenzel::platform {

// The calls through which the programs change files or may meet a failing
// disk, as one interface, so that tests can make them fail, crash part-way or
// lose what was not yet flushed. Each behaves as its POSIX namesake: -1 with
// errno set on failure. path (where given) is what the file or folder is
// called; the calls never resolve it.
class FileIo {
  public:
    virtual ~FileIo() = default;

    virtual int OpenAt(int dirFd, const std::string& name, int flags, mode_t mode) = 0;
    virtual ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset,
                           const std::string& path) = 0;
    virtual ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset,
                            const std::string& path) = 0;
    virtual int Truncate(int fd, off_t length, const std::string& path) = 0;
    // fdatasync: the file's bytes and its length reach the disk.
    virtual int SyncData(int fd, const std::string& path) = 0;
    // fsync of a folder: names created, renamed or removed in it reach the disk.
    virtual int SyncFolder(int fd, const std::string& path) = 0;
    // renameat2 with flags (0 or RENAME_NOREPLACE).
    virtual int RenameAt(int fromDirFd, const std::string& from, int toDirFd, const std::string& to,
                         unsigned flags) = 0;
    virtual int UnlinkAt(int dirFd, const std::string& name, int flags) = 0;
    // statx of the entry name (empty with AT_EMPTY_PATH: dirFd itself).
    virtual int StatxAt(int dirFd, const std::string& name, int flags, unsigned mask,
                        struct statx* result) = 0;
};

// The system calls themselves.
class PosixIo : public FileIo {
  public:
    int OpenAt(int dirFd, const std::string& name, int flags, mode_t mode) override;
    ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset,
                   const std::string& path) override;
    ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset,
                    const std::string& path) override;
    int Truncate(int fd, off_t length, const std::string& path) override;
    int SyncData(int fd, const std::string& path) override;
    int SyncFolder(int fd, const std::string& path) override;
    int RenameAt(int fromDirFd, const std::string& from, int toDirFd, const std::string& to,
                 unsigned flags) override;
    int UnlinkAt(int dirFd, const std::string& name, int flags) override;
    int StatxAt(int dirFd, const std::string& name, int flags, unsigned mask,
                struct statx* result) override;
};

// The FileIo every file and folder of the process goes through: PosixIo unless
// a UseFileIo is in force.
FileIo& Io();

// Puts io in place of the current FileIo for its lifetime, then the previous
// one back. Swap only while no other thread does file I/O.
class UseFileIo {
  public:
    explicit UseFileIo(FileIo& io);
    ~UseFileIo();
    UseFileIo(const UseFileIo&) = delete;
    UseFileIo& operator=(const UseFileIo&) = delete;

  private:
    FileIo* previous_;
};

}  // namespace quenzel::platform
