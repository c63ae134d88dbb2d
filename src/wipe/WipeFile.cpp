#include "wipe/WipeFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <span>

#include "core/Errors.h"
#include "core/Feedback.h"
#include "core/ProcessPaths.h"
#include "core/SecureZero.h"
#include "settings/Settings.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/OpenFiles.h"
#include "wipe/WipeName.h"

namespace quenzel::wipe {

namespace {

// Larger writes of the same bytes than one block: fewer calls, same file.
constexpr int64_t kWriteSize = 1048576;

// The pattern of one pass, aligned for direct writes, zeroed when the file is done.
class WipeBuffer {
  public:
    explicit WipeBuffer(int64_t passLength)
        : size_(static_cast<size_t>(std::min(kWriteSize, passLength))),
          data_(static_cast<uint8_t*>(std::aligned_alloc(platform::kDirectIoAlignment, size_))) {
        if (!data_) {
            throw std::bad_alloc();
        }
    }
    ~WipeBuffer() {
        core::SecureZero(data_, size_);
        std::free(data_);
    }
    WipeBuffer(const WipeBuffer&) = delete;
    WipeBuffer& operator=(const WipeBuffer&) = delete;

    std::span<uint8_t> Bytes() { return {data_, size_}; }

  private:
    size_t size_;
    uint8_t* data_;
};

// options.ini is read and written back for every file; workers of a folder wipe
// take turns, so no write is lost and no two share the temporary file.
std::mutex gSettingsTurn;

int64_t PassesFromSettings(settings::Settings& settings, std::optional<std::string>& stored) {
    stored = settings.ReadString("wiper", "file-wipe-steps");
    const int64_t passes = stored ? settings::ParseSettingsInteger(*stored).value_or(3) : 3;
    return std::max<int64_t>(passes, 1);
}

// A file that gains bytes faster than they are overwritten is left, not chased.
constexpr int kMaxCatchUps = 3;

std::function<void(const std::string&, int64_t)> gAfterPass;

void CheckNotHeldOpen(const platform::File& file, const std::string& path,
                      const platform::OpenFiles* others) {
    // Locks are advisory: an editor holding the file without one would go on
    // writing into it, or save its copy back over the wiped name.
    const auto identity = file.Identity();
    const bool held = others ? others->HoldsOpen(identity)
                             : platform::OpenFiles::OfOtherProcesses().HoldsOpen(identity);
    if (held) {
        throw core::EFileError::InUse(path);
    }
}

// The passes over [from, to), alternately 0x00 and 0xFF, each flushed; pass
// numbers go on from firstPass for the test seam.
void RunPasses(platform::File& file, const std::string& path, int64_t passes, int64_t from,
               int64_t to, int64_t firstPass, core::Feedback* feedback) {
    WipeBuffer buffer(to - from);
    // Whole aligned blocks from an aligned buffer: the passes may bypass the
    // page cache, which saves copying every pattern into it.
    bool direct = file.SetDirectIo(true);
    for (int64_t k = 1; k <= passes; ++k) {
        if (feedback) {
            feedback->Pump();  // between passes too: a small file may get very many
        }
        const uint8_t value = k % 2 == 1 ? 0x00 : 0xFF;
        try {
            OverwritePass(file, value, from, to, buffer.Bytes(), feedback);
        } catch (const core::EFileError& e) {
            if (!direct || e.Code() != EINVAL) {
                throw;
            }
            // The file system took the flag but refuses such writes: again, cached.
            direct = !file.SetDirectIo(false);
            OverwritePass(file, value, from, to, buffer.Bytes(), feedback);
        }
        if (gAfterPass) {
            gAfterPass(path, firstPass + k - 1);
        }
    }
    if (direct) {
        file.SetDirectIo(false);
    }
}

}  // namespace

std::string StoppedWipingLine(const std::string& path) {
    return "Stopped wiping of: " + path + "; it stays, partly overwritten";
}

void SetAfterPassForTesting(std::function<void(const std::string& path, int64_t pass)> hook) {
    gAfterPass = std::move(hook);
}

namespace {

// Where the emptied file goes: the temporary folder when it is on the same file
// system (a rename, never a copy), else a throw-away name beside it. Then away.
void MoveAndDelete(int dirFd, const std::string& name) {
    if (!core::TempDir().empty()) {
        const std::string inTemp = core::TempDir() + WipeName();
        if (platform::RenameWithoutReplacing(dirFd, name, AT_FDCWD, inTemp)) {
            unlinkat(AT_FDCWD, inTemp.c_str(), 0);
            return;
        }
    }
    const std::string beside = WipeName();
    const auto slash = name.rfind('/');
    const std::string besidePath =
        slash == std::string::npos ? beside : name.substr(0, slash + 1) + beside;
    if (platform::RenameWithoutReplacing(dirFd, name, dirFd, besidePath)) {
        unlinkat(dirFd, besidePath.c_str(), 0);
        return;
    }
    unlinkat(dirFd, name.c_str(), 0);  // the move failed: delete it where it is
}

}  // namespace

int64_t PassLength(int64_t size) {
    return (size / kWipeBlock + 1) * kWipeBlock;
}

void OverwritePass(platform::File& file, uint8_t value, int64_t size) {
    WipeBuffer buffer(PassLength(size));
    OverwritePass(file, value, 0, PassLength(size), buffer.Bytes());
}

void OverwritePass(platform::File& file, uint8_t value, int64_t from, int64_t to,
                   std::span<uint8_t> buffer, core::Feedback* feedback) {
    std::fill(buffer.begin(), buffer.end(), value);
    for (int64_t offset = from; offset < to;) {
        const auto n = std::min(static_cast<int64_t>(buffer.size()), to - offset);
        file.WriteAt(buffer.data(), static_cast<size_t>(n), offset);
        // The disk writes this chunk while the next one is copied in.
        file.StartWriteback(offset, n);
        offset += n;
        if (feedback) {
            feedback->Pump();
        }
    }
    // Without the flush the passes meet in the page cache and only the last reaches the disk.
    file.Sync();
}

bool WipeFile(const std::string& path, const WipeScope& scope) {
    std::optional<platform::Folder> parent;
    std::string name = path;
    int dirFd = AT_FDCWD;
    if (scope.beneath) {
        parent.emplace(scope.beneath->OpenParentOf(path, name));
        dirFd = parent->Fd();
    }
    std::pair<dev_t, ino_t> wiped;
    {
        auto file = platform::File::OpenExclusiveAt(dirFd, name, path, platform::Access::ReadWrite);
        CheckNotHeldOpen(file, path, scope.others);
        wiped = file.Identity();
        std::optional<std::string> stored;
        int64_t passes = 0;
        {
            const std::lock_guard turn(gSettingsTurn);
            auto settings = settings::Settings::InAppFolder();
            passes = PassesFromSettings(settings, stored);
        }
        int64_t covered = 0;
        int64_t length = PassLength(file.Size());
        for (int catchUps = 0;; ++catchUps) {
            RunPasses(file, path, passes, covered, length, catchUps * passes + 1, scope.feedback);
            if (catchUps == 0) {
                const std::string count = std::to_string(passes);
                if (stored != count) {
                    const std::lock_guard turn(gSettingsTurn);
                    settings::Settings::InAppFolder().WriteString("wiper", "file-wipe-steps", count);
                }
            }
            // Another program may append meanwhile (its locks are only advisory):
            // what it added gets the same passes before the cut, or the file stays.
            const int64_t size = file.Size();
            if (size <= length) {
                break;
            }
            if (catchUps == kMaxCatchUps) {
                throw core::EFileError(path, "Cannot wipe \"" + path +
                                                 "\": another program keeps writing to it; it was "
                                                 "left in place with its first " +
                                                 std::to_string(length) + " bytes overwritten");
            }
            covered = length;
            length = PassLength(size);
        }
        file.Truncate(0);  // no flush: the file is deleted next
        file.Close();
    }
    // Only the file that was overwritten is taken away, never one put in its place.
    struct stat now {};
    if (fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        std::make_pair(now.st_dev, now.st_ino) != wiped) {
        throw core::EFileError(
            path, "Cannot remove \"" + path + "\": it was replaced while it was being wiped");
    }
    MoveAndDelete(dirFd, name);
    return true;
}

}  // namespace quenzel::wipe
