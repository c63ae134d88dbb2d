/*
 * Finds the mount points of removable drives by joining two sources: the mount table gives each
 * device number, and sysfs tells what kind of disk stands behind it. RemovableDriveRoots passes
 * each entry through IsRemovable and returns the roots in table order. What cannot be resolved in
 * sysfs counts as not removable.
 */
#include "platform/RemovableDrives.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/Mounts.h"

namespace quenzel::platform {

namespace {

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool Exists(const std::string& path) {
    return std::ifstream(path).good();
}

std::string RealPath(const std::string& path) {
    // realpath allocates the result with malloc, so it has to be released with free; a path that
    // cannot be resolved gives an empty string.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool OnRemovableBus(const std::string& devicePath) {
    // A path component such as "usb1", "1-1" under a usb host, or "mmc0".
    size_t start = 0;
    while (start < devicePath.size()) {
        size_t end = devicePath.find('/', start);
        if (end == std::string::npos)
            end = devicePath.size();
        const std::string part = devicePath.substr(start, end - start);
        // Only the start of a component counts: "/devices/usb1/1-1" matches through "usb1", while
        // "/devices/myusb" does not.
        if (part.rfind("usb", 0) == 0 || part.rfind("mmc", 0) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool IsRemovable(const MountEntry& entry, const std::string& sysRoot) {
    if (entry.major == 0) {
        return false;  // no block device: tmpfs, proc, network file systems
    }
    const std::string device = RealPath(sysRoot + "/dev/block/" + std::to_string(entry.major) +
                                        ":" + std::to_string(entry.minor));
    if (device.empty()) {
        return false;
    }
    // A partition's folder lies inside that of its disk, and the "removable" file belongs to the
    // disk: ".../block/sdb/sdb1" is cut to ".../block/sdb".
    const std::string disk =
        Exists(device + "/partition") ? device.substr(0, device.rfind('/')) : device;
    // USB hard disks commonly report 0 in "removable", so the bus in the device path is checked as
    // well.
    return ReadFirstLine(disk + "/removable") == "1" || OnRemovableBus(disk);
}

}  // namespace

std::vector<std::string> RemovableDriveRoots(const DriveSources& sources) {
    std::vector<std::string> roots;
    for (const auto& entry : ReadMountTable(sources.mountInfo)) {
        if (!IsRemovable(entry, sources.sysRoot)) {
            continue;
        }
        std::string root = entry.mountPoint;
        // Roots end in a slash: "/media/x" becomes "/media/x/", while "/" stays as it is. This
        // comes before the search, so that equal roots compare equal.
        if (root.empty() || root.back() != '/') {
            root += '/';
        }
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) {
            roots.push_back(root);
        }
    }
    return roots;
}

}  // namespace quenzel::platform
