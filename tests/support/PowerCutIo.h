#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileIo.h"

namespace quenzel::testing {

// The system calls, with what a power cut does to writes not yet flushed. Every
// write reaches the file at once (so reads see it), but until the file is
// flushed the page's earlier bytes are kept here, and until a folder is flushed
// so is the way to undo a name created, renamed or removed (a removed or
// replaced file keeps a link in the backups folder). At the chosen event the
// power is cut in place of it: each unflushed page of 4 KiB is, by a seeded
// choice, kept, put back or torn (its first 512-byte sectors new, the rest
// old; a sector itself is never torn, as disks write one whole or not at all),
// each file's length is the flushed or the current one (a grown one with the
// bytes it added, as ext4's ordered mode writes them before the size), and of the folder
// operations not flushed a seeded first part stays while the rest is undone,
// last first, as a journalling file system commits them in order. Then the
// process ends with kCrashExitCode. A folder flush commits every folder
// operation before it. Safe from several threads: calls go one at a time.
class PowerCutIo : public platform::PosixIo {
  public:
    static constexpr size_t kPageSize = 4096;
    static constexpr size_t kSectorSize = 512;

    // backups: a folder on the same file system as the files worked on.
    PowerCutIo(uint64_t seed, const std::string& backups);
    ~PowerCutIo() override;

    // The power is cut in place of the nth write, truncation, flush or folder
    // operation from now (counting from 1); 0: never.
    void CutAtEvent(int64_t n);

    int OpenAt(int dirFd, const std::string& name, int flags, mode_t mode) override;
    ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset,
                    const std::string& path) override;
    int Truncate(int fd, off_t length, const std::string& path) override;
    int SyncData(int fd, const std::string& path) override;
    int SyncFolder(int fd, const std::string& path) override;
    int RenameAt(int fromDirFd, const std::string& from, int toDirFd, const std::string& to,
                 unsigned flags) override;
    int UnlinkAt(int dirFd, const std::string& name, int flags) override;

  private:
    using Page = std::array<uint8_t, kPageSize>;
    struct UnflushedFile {
        int fd;               // an open of its own, for writing the old bytes back
        off_t flushedLength;  // the length a flush last made durable
        std::map<off_t, Page> oldPages;
    };
    struct FolderOperation {
        enum Kind { Created, Renamed, Removed } kind;
        int fromDir;  // Created, Removed: the folder; opens of its own
        std::string from;
        int toDir = -1;
        std::string to;
        std::string backup;  // the replaced or removed file's link in backups
        bool folder = false;
    };

    void Event();
    [[noreturn]] void Cut();
    UnflushedFile* Track(int fd);
    void KeepPages(UnflushedFile& file, off_t from, off_t to);
    std::string Backup(int dirFd, const std::string& name);
    void DropBackup(const std::string& backup);  // keeps errno
    void Commit();

    std::mutex mutex_;
    std::mt19937_64 random_;
    int backups_;
    int backupCount_ = 0;
    int64_t cutCountdown_ = 0;
    std::map<std::pair<dev_t, ino_t>, UnflushedFile> files_;
    std::vector<FolderOperation> operations_;
    platform::UseFileIo use_{*this};  // last: in force once all above is ready
};

// Runs work in a forked child under a PowerCutIo that cuts the power at its
// nth event. Returns the child's exit code: kCrashExitCode after the cut, 0
// when work finished before the nth event, 1 when it threw, -1 on a signal.
// Fork only from a process with no other thread running.
int RunCutAt(int64_t n, uint64_t seed, const std::string& backups,
             const std::function<void()>& work);

}  // namespace quenzel::testing
