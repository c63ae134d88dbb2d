#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wipe/WipedNames.h"

namespace quenzel::core {
class Feedback;
}  // namespace quenzel::core

namespace quenzel::platform {
class File;
class Folder;
class OpenFiles;
}  // namespace quenzel::platform

namespace quenzel::wipe {

constexpr int64_t kWipeBlock = 4096;

// How many bytes every pass writes: whole blocks, up to the smallest multiple of
// the block above size (an empty file gets one block).
int64_t PassLength(int64_t size);

// One pass over the open file with one byte value, from its start to
// PassLength(size), then flushed to the device.
void OverwritePass(platform::File& file, uint8_t value, int64_t size);
// The same through a caller's buffer (any size from one block up), over the
// block-aligned range [from, to); pumps feedback (when given) after every write,
// so that a long pass can be stopped.
void OverwritePass(platform::File& file, uint8_t value, int64_t from, int64_t to,
                   std::span<uint8_t> buffer, core::Feedback* feedback = nullptr);

// Where a wipe runs. beneath: the folder the path lies below, reached through
// it. others: the files other programs hold open (looked up afresh when not
// given). feedback: its Pump may stop a long wipe (core::EInterrupted). mount:
// the mount every folder of the file's names must lie on (a folder wipe's tree).
struct WipeScope {
    const platform::Folder* beneath = nullptr;
    const platform::OpenFiles* others = nullptr;
    core::Feedback* feedback = nullptr;
    std::optional<uint64_t> mount = std::nullopt;
};

// Overwrites the file "file-wipe-steps" times (alternately 0x00 and 0xFF, at
// least once), writes the count back to options.ini, cuts it to length 0, moves
// it out of its folder under a throw-away name and deletes it. Only a regular
// file is touched, and only while no other program holds it open; bytes it
// gained meanwhile get the same passes before the cut. Every failure throws,
// naming the file; a file refused or whose passes failed or were stopped stays
// where it is.
bool WipeFile(const std::string& path, const WipeScope& scope = {});

// The same for a file already held open and found free (as batch::OpenIfFree opens it),
// known by names: names[0] is the name it was opened by, the others are its
// other names (hard links), removed with it. Everything that can be decided
// is decided before the first overwrite: the names are still this file and can
// be removed afterwards (see JudgeNames), the settings are read and written
// back; started (when given) is called then, just before the first write. Only
// the file's allocated bytes are overwritten, so a sparse file's holes stay holes.
void WipeOpenFile(platform::File& file, std::vector<WipedName> names, const WipeScope& scope,
                  const std::function<void()>& started = nullptr);

// "Stopped wiping of: %s; it stays, partly overwritten"
std::string StoppedWipingLine(const std::string& path);

}  // namespace quenzel::wipe
