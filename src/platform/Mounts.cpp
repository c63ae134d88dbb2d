/*
 * Parses the kernel's mount table into entries and picks the disk mount points from them. A table
 * that cannot be opened gives an empty list, not an error.
 */
#include "platform/Mounts.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace quenzel::platform {

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& field) {
    // A backslash with three octal digits becomes one character: "a\040b" turns into "a b", as
    // octal 040 is 32, the blank.
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

std::vector<MountEntry> ReadMountTable(const std::string& mountInfoPath) {
    std::vector<MountEntry> table;
    std::ifstream in(mountInfoPath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options;
        // A line with fewer than these six leading fields is skipped.
        if (!(fields >> id >> parent >> device >> root >> mountPoint >> options)) {
            continue;
        }
        std::string field;
        // A varying number of optional fields follows, closed by a lone "-"; the type and source
        // can only be found by reading up to it.
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
        fields >> entry.fsType >> entry.source;
        entry.mountPoint = Unescape(mountPoint);
        entry.source = Unescape(entry.source);
        const size_t colon = device.find(':');
        // "8:1" gives major 8 and minor 1; without a colon both stay 0.
        if (colon != std::string::npos) {
            entry.major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
            entry.minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
        }
        table.push_back(std::move(entry));
    }
    return table;
}

std::vector<std::string> DiskMountPoints(const std::vector<MountEntry>& table) {
    // "/" is put in beforehand, so it comes first and is offered even when its source is not under
    // /dev/.
    std::vector<std::string> points = {"/"};
    for (const auto& entry : table) {
        // rfind from position 0 tests the prefix only. The search after it drops a mount point
        // that is listed twice.
        if (entry.source.rfind("/dev/", 0) == 0 &&
            std::find(points.begin(), points.end(), entry.mountPoint) == points.end()) {
            points.push_back(entry.mountPoint);
        }
    }
    return points;
}

}  // namespace quenzel::platform
