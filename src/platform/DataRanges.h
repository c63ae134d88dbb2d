#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenzel::platform {

// A run of bytes of a file, [from, to).
struct ByteRange {
    int64_t from = 0;
    int64_t to = 0;
    bool operator==(const ByteRange&) const = default;
};

// The parts of [from, to) of the file open as fd that the file system holds
// data for (SEEK_DATA / SEEK_HOLE), widened to whole blocks of `block` bytes;
// holes are left out. Nothing when the file system cannot tell.
std::optional<std::vector<ByteRange>> DataRanges(int fd, int64_t from, int64_t to, int64_t block);

// The same for the entry name of the folder open as dirFd, read through a
// descriptor of its own; nothing too when the entry is no longer the file
// identity names.
std::optional<std::vector<ByteRange>> DataRangesAt(int dirFd, const std::string& name,
                                                   std::pair<dev_t, ino_t> identity, int64_t from,
                                                   int64_t to, int64_t block);

}  // namespace quenzel::platform
