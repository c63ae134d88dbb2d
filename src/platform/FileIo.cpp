/*
 * Passes each file operation straight to its system call and keeps the process-wide pointer that
 * decides which FileIo serves them. Io() reads that pointer on each call, so a swap by UseFileIo
 * takes effect from the next operation, also on files already open.
 */
#include "platform/FileIo.h"

#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace quenzel::platform {

namespace {

PosixIo gPosix;
std::atomic<FileIo*> gIo{&gPosix};

}  // namespace

int PosixIo::OpenAt(int dirFd, const std::string& name, int flags, mode_t mode) {
    return ::openat(dirFd, name.c_str(), flags, mode);
}

ssize_t PosixIo::ReadAt(int fd, void* buffer, size_t count, off_t offset, const std::string&) {
    return ::pread(fd, buffer, count, offset);
}

ssize_t PosixIo::WriteAt(int fd, const void* buffer, size_t count, off_t offset,
                         const std::string&) {
    return ::pwrite(fd, buffer, count, offset);
}

int PosixIo::Truncate(int fd, off_t length, const std::string&) {
    return ::ftruncate(fd, length);
}

int PosixIo::SyncData(int fd, const std::string&) {
    return ::fdatasync(fd);
}

int PosixIo::SyncFolder(int fd, const std::string&) {
    return ::fsync(fd);
}

int PosixIo::RenameAt(int fromDirFd, const std::string& from, int toDirFd, const std::string& to,
                      unsigned flags) {
    return ::renameat2(fromDirFd, from.c_str(), toDirFd, to.c_str(), flags);
}

int PosixIo::UnlinkAt(int dirFd, const std::string& name, int flags) {
    return ::unlinkat(dirFd, name.c_str(), flags);
}

int PosixIo::StatxAt(int dirFd, const std::string& name, int flags, unsigned mask,
                     struct statx* result) {
    return ::statx(dirFd, name.c_str(), flags, mask, result);
}

// The acquire load makes sure that a thread which sees a newly installed object also sees it fully
// built.
FileIo& Io() {
    return *gIo.load(std::memory_order_acquire);
}

UseFileIo::UseFileIo(FileIo& io) : previous_(gIo.exchange(&io)) {}

// Nested swaps must end in reverse order, or a FileIo that is already gone could be put back.
UseFileIo::~UseFileIo() {
    gIo.store(previous_);
}

}  // namespace quenzel::platform
