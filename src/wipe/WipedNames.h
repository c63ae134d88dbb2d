#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenzel::platform {
class Folder;
}  // namespace quenzel::platform

namespace quenzel::wipe {

// One name of a file being wiped: the folder it lies in (held open), the name
// there, and the path messages call it by.
struct WipedName {
    const platform::Folder* folder = nullptr;
    std::string name;
    std::string path;
};

// Decides, before the file is overwritten, that every name can be taken away
// afterwards: each is still the file held as identity, its folder lies on
// mount (when given), this process may remove it there, and the file has no
// other names (hard links) than these. Throws
// core::EFileError "Cannot wipe \"%s\": <reason>" naming the file (names[0]).
// A later name that is no longer this file is dropped from names: it is
// another file now, not one of this file's names.
void JudgeNames(std::vector<WipedName>& names, std::pair<dev_t, ino_t> identity,
                std::optional<uint64_t> mount);

// Takes every name of the emptied file away: each moved to a throw-away name
// (in the temporary folder when it can go there by a rename, else beside
// itself) and deleted, only while it is still the file held as identity.
// Throws core::EFileError naming the first name that stays and why (its Path()
// is names[0]'s, the file the wipe was asked for).
void RemoveNames(const std::vector<WipedName>& names, std::pair<dev_t, ino_t> identity);

}  // namespace quenzel::wipe
