#pragma once

#include <string>
#include <vector>

namespace quenzel::platform {

// Where the drive list is read from; tests point both at fixture trees.
struct DriveSources {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";
};

// Mount points of removable drives, each ending in "/", in mount-table order. A
// drive counts as removable when its whole disk says so in sysfs, or when its
// device hangs off a USB or MMC bus (partitions carry no flag of their own, and
// USB SSDs report 0).
std::vector<std::string> RemovableDriveRoots(const DriveSources& sources = {});

}  // namespace quenzel::platform
