#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quenzel::platform {

// The id statfs gives a file system (f_fsid), as one number. On ext4 and btrfs
// it comes from the file system's UUID, so it outlives a new device number (a
// drive plugged in again, a loop device attached anew); with the inode it names
// a file across such a change. 0 when it cannot be had.
uint64_t FileSystemIdOfFd(int fd);

// The id of the file system holding path, provided path lies on device (the
// device the caller's open file is on); 0 otherwise. Two looks, no open.
uint64_t FileSystemIdAt(const std::string& path, uint64_t device);

// The device number the file system fsid has now, told by the nearest folder
// that still exists on the way up from folder (folder itself first), when that
// folder lies on it; nothing otherwise.
std::optional<uint64_t> DeviceOfFileSystem(uint64_t fsid, const std::string& folder);

}  // namespace quenzel::platform
