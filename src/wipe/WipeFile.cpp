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
#include "core/ProcessPaths.h"
#include "core/SecureZero.h"
#include "core/Settings.h"
#include "platform/File.h"
#include "platform/Folder.h"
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

int PassesFromSettings(core::Settings& settings, std::optional<std::string>& stored) {
    stored = settings.ReadString("wiper", "file-wipe-steps");
    const int passes = stored ? core::ParseSettingsInteger(*stored).value_or(3) : 3;
    return std::max(passes, 1);
}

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
    OverwritePass(file, value, size, buffer.Bytes());
}

void OverwritePass(platform::File& file, uint8_t value, int64_t size, std::span<uint8_t> buffer) {
    std::fill(buffer.begin(), buffer.end(), value);
    const int64_t length = PassLength(size);
    for (int64_t offset = 0; offset < length;) {
        const auto n = std::min(static_cast<int64_t>(buffer.size()), length - offset);
        file.WriteAt(buffer.data(), static_cast<size_t>(n), offset);
        // The disk writes this chunk while the next one is copied in.
        file.StartWriteback(offset, n);
        offset += n;
    }
    // Without the flush the passes meet in the page cache and only the last reaches the disk.
    file.Sync();
}

bool WipeFile(const std::string& path, const platform::Folder* beneath) {
    std::optional<platform::Folder> parent;
    std::string name = path;
    int dirFd = AT_FDCWD;
    if (beneath) {
        parent.emplace(beneath->OpenParentOf(path, name));
        dirFd = parent->Fd();
    }
    std::pair<dev_t, ino_t> wiped;
    {
        auto file = platform::File::OpenExclusiveAt(dirFd, name, path, platform::Access::ReadWrite);
        wiped = file.Identity();
        const int64_t size = file.Size();
        std::optional<std::string> stored;
        int passes = 0;
        {
            const std::lock_guard turn(gSettingsTurn);
            auto settings = core::Settings::InAppFolder();
            passes = PassesFromSettings(settings, stored);
        }
        WipeBuffer buffer(PassLength(size));
        // Whole aligned blocks from an aligned buffer: the passes may bypass the
        // page cache, which saves copying every pattern into it.
        bool direct = file.SetDirectIo(true);
        for (int k = 1; k <= passes; ++k) {
            const uint8_t value = k % 2 == 1 ? 0x00 : 0xFF;
            try {
                OverwritePass(file, value, size, buffer.Bytes());
            } catch (const core::EFileError& e) {
                if (!direct || e.Code() != EINVAL) {
                    throw;
                }
                // The file system took the flag but refuses such writes: again, cached.
                direct = !file.SetDirectIo(false);
                OverwritePass(file, value, size, buffer.Bytes());
            }
        }
        if (direct) {
            file.SetDirectIo(false);
        }
        const std::string count = std::to_string(passes);
        if (stored != count) {
            const std::lock_guard turn(gSettingsTurn);
            core::Settings::InAppFolder().WriteString("wiper", "file-wipe-steps", count);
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
