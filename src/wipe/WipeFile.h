#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quenzel::platform {
class File;
class Folder;
}  // namespace quenzel::platform

namespace quenzel::wipe {

constexpr int64_t kWipeBlock = 4096;

// How many bytes every pass writes: whole blocks, up to the smallest multiple of
// the block above size (an empty file gets one block).
int64_t PassLength(int64_t size);

// One pass over the open file with one byte value, from its start to
// PassLength(size), then flushed to the device.
void OverwritePass(platform::File& file, uint8_t value, int64_t size);
// The same through a caller's buffer (any size from one block up).
void OverwritePass(platform::File& file, uint8_t value, int64_t size, std::span<uint8_t> buffer);

// Overwrites the file "file-wipe-steps" times (alternately 0x00 and 0xFF, at
// least once), writes the count back to options.ini, cuts it to length 0, moves
// it out of its folder under a throw-away name and deletes it. Only a regular
// file is touched; with beneath, path is reached through that folder. Every
// failure throws, naming the file; a file whose passes failed stays where it is.
bool WipeFile(const std::string& path, const platform::Folder* beneath = nullptr);

}  // namespace quenzel::wipe
