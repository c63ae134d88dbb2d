#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/File.h"

namespace quenzel::safe {

// What a container file was when it was read: its identity, size and time, its
// header and a digest of its payload. Any save by another program (a rename over
// it) or any change in place shows up in at least one of them.
struct ContainerSnapshot {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    std::array<uint8_t, 16> header{};  // the first 16 bytes, zero where the file is shorter
    std::array<uint8_t, 16> digest{};  // THashMordax of what follows them

    bool operator==(const ContainerSnapshot&) const = default;
};

// Of the open file, whose header and payload are given.
ContainerSnapshot SnapshotOf(const platform::File& file, std::span<const uint8_t> header,
                             std::span<const uint8_t> payload);

// What the file at path is now; nullopt when there is none.
std::optional<ContainerSnapshot> SnapshotOf(const std::string& path);

}  // namespace quenzel::safe
