#pragma once

#include <string>
#include <vector>

namespace quenzel::platform {

struct MountEntry {
    std::string mountPoint;  // with octal escapes decoded
    std::string fsType;
    std::string source;
    unsigned major = 0;
    unsigned minor = 0;
};

// The mount table in the order the kernel lists it.
std::vector<MountEntry> ReadMountTable(const std::string& mountInfoPath = "/proc/self/mountinfo");

// Mount points of file systems on block devices (what a drive selector offers),
// each once, "/" first.
std::vector<std::string> DiskMountPoints(const std::vector<MountEntry>& table);

}  // namespace quenzel::platform
