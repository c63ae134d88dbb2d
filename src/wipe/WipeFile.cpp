#include "wipe/WipeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>

#include "batch/LockProbe.h"
#include "core/Errors.h"
#include "core/Feedback.h"
#include "core/SecureZero.h"
#include "core/Translate.h"
#include "platform/DataRanges.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "wipe/WipeSteps.h"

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

// A file that gains bytes faster than they are overwritten is left, not chased.
constexpr int kMaxCatchUps = 3;

// One pass's bytes over the ranges, without the flush.
void WriteRanges(platform::File& file, uint8_t value,
                 const std::vector<platform::ByteRange>& ranges, std::span<uint8_t> buffer,
                 core::Feedback* feedback) {
    std::fill(buffer.begin(), buffer.end(), value);
    for (const auto& range : ranges) {
        for (int64_t offset = range.from; offset < range.to;) {
            const auto n = std::min(static_cast<int64_t>(buffer.size()), range.to - offset);
            file.WriteAt(buffer.data(), static_cast<size_t>(n), offset);
            // The disk writes this chunk while the next one is copied in.
            file.StartWriteback(offset, n);
            offset += n;
            if (feedback) {
                feedback->Pump();
            }
        }
    }
}

int64_t Widest(const std::vector<platform::ByteRange>& ranges) {
    int64_t widest = kWipeBlock;
    for (const auto& range : ranges) {
        widest = std::max(widest, range.to - range.from);
    }
    return widest;
}

// The passes over the ranges, alternately 0x00 and 0xFF, each flushed.
void RunPasses(platform::File& file, int64_t passes, const std::vector<platform::ByteRange>& ranges,
               core::Feedback* feedback) {
    WipeBuffer buffer(Widest(ranges));
    // Whole aligned blocks from an aligned buffer: the passes may bypass the
    // page cache, which saves copying every pattern into it.
    bool direct = file.SetDirectIo(true);
    for (int64_t k = 1; k <= passes; ++k) {
        if (feedback) {
            feedback->Pump();  // between passes too: a small file may get very many
        }
        const uint8_t value = k % 2 == 1 ? 0x00 : 0xFF;
        try {
            WriteRanges(file, value, ranges, buffer.Bytes(), feedback);
        } catch (const core::EFileError& e) {
            if (!direct || e.Code() != EINVAL) {
                throw;
            }
            // The file system took the flag but refuses such writes: again, cached.
            direct = !file.SetDirectIo(false);
            WriteRanges(file, value, ranges, buffer.Bytes(), feedback);
        }
        // Without the flush the passes meet in the page cache and only the last reaches the disk.
        file.Sync();
    }
    if (direct) {
        file.SetDirectIo(false);
    }
}

// What the passes over [from, to) of a file of size bytes write: the allocated
// extents (SEEK_DATA / SEEK_HOLE) and the block the file ends in, grown to whole
// blocks. Holes are left alone: they hold no old bytes, and filling them would
// need space the file never had (a sparse 1 GiB file on a small disk). Where
// the file system cannot tell, the whole range.
std::vector<platform::ByteRange> RangesToWipe(const WipedName& name,
                                              std::pair<dev_t, ino_t> identity, int64_t from,
                                              int64_t to, int64_t size) {
    auto data =
        platform::DataRangesAt(name.folder->Fd(), name.name, identity, from, to, kWipeBlock);
    if (!data) {
        return {{from, to}};
    }
    const platform::ByteRange tail{std::max(from, size / kWipeBlock * kWipeBlock), to};
    if (!data->empty() && data->back().to >= tail.from) {
        data->back().to = std::max(data->back().to, tail.to);
    } else if (tail.from < tail.to) {
        data->push_back(tail);
    }
    return *data;
}

}  // namespace

std::string StoppedWipingLine(const std::string& path) {
    return core::Fill(core::Tr("Stopped wiping of: %1; it stays, partly overwritten"), {path});
}

int64_t PassLength(int64_t size) {
    return (size / kWipeBlock + 1) * kWipeBlock;
}

void OverwritePass(platform::File& file, uint8_t value, int64_t size) {
    WipeBuffer buffer(PassLength(size));
    OverwritePass(file, value, 0, PassLength(size), buffer.Bytes());
}

void OverwritePass(platform::File& file, uint8_t value, int64_t from, int64_t to,
                   std::span<uint8_t> buffer, core::Feedback* feedback) {
    WriteRanges(file, value, {{from, to}}, buffer, feedback);
    file.Sync();
}

void WipeOpenFile(platform::File& file, std::vector<WipedName> names, const WipeScope& scope,
                  const std::function<void()>& started) {
    const std::string path = names.front().path;
    const auto identity = file.Identity();
    JudgeNames(names, identity, scope.mount);
    const int64_t passes = WipeStepsFor(path);
    const int64_t opened = file.Size();
    int64_t covered = 0;
    int64_t length = PassLength(opened);
    auto ranges = RangesToWipe(names.front(), identity, covered, length, opened);
    if (started) {
        started();
    }
    for (int catchUps = 0;; ++catchUps) {
        RunPasses(file, passes, ranges, scope.feedback);
        // Another program may append meanwhile (its locks are only advisory):
        // what it added gets the same passes before the cut, or the file stays.
        const int64_t size = file.Size();
        if (size <= length) {
            break;
        }
        if (catchUps == kMaxCatchUps) {
            throw core::EFileError(
                path, core::Fill(core::TrN("Cannot wipe \"%1\": another program keeps writing to "
                                           "it; it was left in place with its first %2 bytes "
                                           "overwritten",
                                           "Cannot wipe \"%1\": another program keeps writing to "
                                           "it; it was left in place with its first %2 bytes "
                                           "overwritten",
                                           static_cast<unsigned long>(length)),
                                 {path, std::to_string(length)}));
        }
        covered = length;
        length = PassLength(size);
        ranges = RangesToWipe(names.front(), identity, covered, length, size);
    }
    file.Truncate(0);  // no flush: the file is deleted next
    file.Close();
    RemoveNames(names, identity);
}

bool WipeFile(const std::string& path, const WipeScope& scope) {
    std::optional<platform::Folder> folder;
    std::string name;
    if (scope.beneath) {
        folder.emplace(scope.beneath->OpenParentOf(path, name));
    } else {
        name = path.substr(path.rfind('/') + 1);
        try {
            folder.emplace(platform::Folder::Open(platform::ParentFolderOf(path)));
        } catch (const core::EFileError& e) {
            throw core::EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), path,
                                              e.Code() ? e.Code() : ENOENT);
        }
    }
    // An editor holding the file without a lock would go on writing into it,
    // or save its copy back over the wiped name.
    auto file =
        batch::OpenIfFree(*folder, name, path, platform::Access::ReadWrite, scope.others, false);
    if (!file) {
        throw core::EFileError::InUse(path);
    }
    WipeOpenFile(*file, {{&*folder, name, path}}, scope);
    return true;
}

}  // namespace quenzel::wipe
