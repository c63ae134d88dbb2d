/*
 * Maps which blocks of a file hold data by hopping from SEEK_DATA to the next SEEK_HOLE until the
 * end of the asked range, collecting block-wide ranges in ascending order. The variant that takes
 * a name opens a descriptor, checks that it is the expected file and hands it to the same walk.
 * The walk moves the descriptor's file offset, so a caller that reads sequentially through it must
 * seek again.
 */
#include "platform/DataRanges.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quenzel::platform {

namespace {

int64_t Down(int64_t offset, int64_t block) {
    return offset / block * block;
}

// Needs offset >= 0 and block > 0; with 4096, 4097 gives 8192 while 4096 stays 4096.
int64_t Up(int64_t offset, int64_t block) {
    return (offset + block - 1) / block * block;
}

}  // namespace

std::optional<std::vector<ByteRange>> DataRanges(int fd, int64_t from, int64_t to, int64_t block) {
    std::vector<ByteRange> ranges;
    for (int64_t offset = from; offset < to;) {
        const off_t data = ::lseek(fd, offset, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {
                break;  // no data from offset to the end of the file
            }
            return std::nullopt;
        }
        if (data >= to) {
            break;
        }
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            return std::nullopt;
        }
        // With blocks of 4096, data at 5000 and a hole at 6000 give [4096, 8192). Taking at least
        // data + 1 makes the range end beyond data even if the file changes between the two seeks,
        // so the loop moves on.
        const ByteRange range{std::max(from, Down(data, block)),
                              std::min(to, Up(std::max<int64_t>(hole, data + 1), block))};
        // Widening can make neighbours touch: [0, 4096) followed by [4096, 8192) becomes one range
        // [0, 8192).
        if (!ranges.empty() && range.from <= ranges.back().to) {
            ranges.back().to = std::max(ranges.back().to, range.to);
        } else {
            ranges.push_back(range);
        }
        offset = range.to;
    }
    return ranges;
}

std::optional<std::vector<ByteRange>> DataRangesAt(int dirFd, const std::string& name,
                                                   std::pair<dev_t, ino_t> identity, int64_t from,
                                                   int64_t to, int64_t block) {
    // The map of extents belongs to the inode: any descriptor of it will do.
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES) {
        fd = ::openat(dirFd, name.c_str(), O_WRONLY | kFlags);
    }
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::vector<ByteRange>> ranges;
    // Checked on the open descriptor, not on the name, so a swap of the entry after this cannot
    // change which file is mapped. On a mismatch ranges stays empty of a value.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        std::make_pair(st.st_dev, st.st_ino) == identity) {
        ranges = DataRanges(fd, from, to, block);
    }
    ::close(fd);
    return ranges;
}

}  // namespace quenzel::platform
