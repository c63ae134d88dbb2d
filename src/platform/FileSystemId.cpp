/*
 * Reduces the id statfs gives to one number and, the other way round, finds the device number
 * behind such an id. The lookups by path pair statfs with stat, as one gives the id and the other
 * the device. 0 means no id.
 */
#include "platform/FileSystemId.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstring>

#include "platform/Folder.h"

namespace quenzel::platform {

namespace {

uint64_t IdOf(const struct statfs& fs) {
    int words[2];
    static_assert(sizeof words == sizeof fs.f_fsid);
    std::memcpy(words, &fs.f_fsid, sizeof words);
    // Going through uint32_t keeps a negative word from spreading its sign over the other half:
    // words 0x11 and 0x22 give 0x2200000011.
    return static_cast<uint64_t>(static_cast<uint32_t>(words[0])) |
           static_cast<uint64_t>(static_cast<uint32_t>(words[1])) << 32;
}

}  // namespace

uint64_t FileSystemIdOfFd(int fd) {
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 ? IdOf(fs) : 0;
}

uint64_t FileSystemIdAt(const std::string& path, uint64_t device) {
    struct statfs fs {};
    struct stat st {};
    if (statfs(path.c_str(), &fs) != 0 || stat(path.c_str(), &st) != 0 ||
        static_cast<uint64_t>(st.st_dev) != device) {
        return 0;
    }
    return IdOf(fs);
}

std::optional<uint64_t> DeviceOfFileSystem(uint64_t fsid, const std::string& folder) {
    // Only an absolute path climbs to "/" and ends the loop; ParentFolderOf(".") is "." again.
    if (fsid == 0 || folder.empty() || folder[0] != '/') {
        return std::nullopt;
    }
    std::string at = folder;
    for (;;) {
        struct statfs fs {};
        struct stat st {};
        if (statfs(at.c_str(), &fs) == 0 && stat(at.c_str(), &st) == 0) {
            if (IdOf(fs) == fsid) {
                return static_cast<uint64_t>(st.st_dev);
            }
            // The nearest folder that answers decides; one higher up could lie on another file
            // system.
            return std::nullopt;
        }
        if (at == "/") {
            return std::nullopt;
        }
        at = ParentFolderOf(at);
    }
}

}  // namespace quenzel::platform
