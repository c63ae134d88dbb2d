#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileIo.h"

namespace quenzel::testing {

// The exit code of a process that FaultyIo ended in place of an event.
constexpr int kCrashExitCode = 86;

// What the file layer did to a file, in order.
struct FileIoEvent {
    enum Kind { Write, Sync, Truncate } kind;
    std::string path;
    int64_t offset = 0;  // Write: where; Truncate: the new length
    size_t count = 0;    // Write: how many bytes
    int fillByte = -1;   // Write: the value when every byte is the same, else -1
};

// The system calls with faults a test arms, in force from construction to
// destruction (so a test that forgets to disarm leaves nothing armed). Safe to
// use from the workers of a batch: the faults count across all of them.
class FaultyIo : public platform::PosixIo {
  public:
    FaultyIo();
    ~FaultyIo() override;

    // The read or write that would pass bytes more bytes from now fails with
    // EIO after doing the part below the limit, once; with path, counting only
    // the I/O of that file (deterministic however many workers run).
    void FailAfterBytes(int64_t bytes, const std::string& path = "");
    // The next flush (of the file called path, when given) fails with EIO, once.
    void FailNextSync(const std::string& path = "");
    // The process ends at once (_exit with kCrashExitCode) in place of the nth
    // write, truncation or flush of any file from now (counting from 1).
    void CrashAtEvent(int64_t n);
    // The nth write made while direct I/O is on fails with EINVAL before
    // writing anything, once, as on a file system that takes the flag but
    // refuses such writes.
    void FailDirectWrite(int64_t nth);
    // Called after every write, truncation and flush that succeeded, one event
    // at a time; observers add up.
    void Observe(std::function<void(const FileIoEvent&)> observer);
    // The mount id of the folder at path in place of the real one (nothing:
    // the real one).
    void SetMountIds(std::function<std::optional<uint64_t>(const std::string& path)> lookUp);
    // Called with a folder's path just before it is opened below another.
    void BeforeOpenFolder(std::function<void(const std::string& path)> hook);
    // Folders whose path the predicate accepts can be neither renamed nor
    // removed (as a mount point, or a folder whose parent the user may not write).
    void KeepFoldersInPlace(std::function<bool(const std::string& path)> keeps);

    int OpenAt(int dirFd, const std::string& name, int flags, mode_t mode) override;
    ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset,
                   const std::string& path) override;
    ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset,
                    const std::string& path) override;
    int Truncate(int fd, off_t length, const std::string& path) override;
    int SyncData(int fd, const std::string& path) override;
    int RenameAt(int fromDirFd, const std::string& from, int toDirFd, const std::string& to,
                 unsigned flags) override;
    int UnlinkAt(int dirFd, const std::string& name, int flags) override;
    int StatxAt(int dirFd, const std::string& name, int flags, unsigned mask,
                struct statx* result) override;

  private:
    // How much of count may pass before the armed failure; fail is set (and the
    // failure disarmed) when nothing may.
    size_t Allowed(const std::string& path, size_t count, bool& fail);
    void CountEvent();
    void Notify(const FileIoEvent& event);
    bool KeepsItsPlace(int dirFd, const std::string& name);

    std::recursive_mutex mutex_;
    int64_t budget_ = -1;  // negative: disarmed
    std::string budgetPath_;
    bool failSync_ = false;
    std::string failSyncPath_;
    int64_t crashCountdown_ = 0;
    int64_t directWriteCountdown_ = 0;
    std::vector<std::function<void(const FileIoEvent&)>> observers_;
    std::function<std::optional<uint64_t>(const std::string&)> mountIds_;
    std::function<void(const std::string&)> beforeOpenFolder_;
    std::function<bool(const std::string&)> keepsInPlace_;
    platform::UseFileIo use_{*this};  // last: in force once all above is ready
};

// The path of the folder open as dirFd joined with name (name alone for AT_FDCWD).
std::string PathAt(int dirFd, const std::string& name);

}  // namespace quenzel::testing
