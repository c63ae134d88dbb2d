#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>

namespace quenzel::platform {

// Writes bytes to a new file beside path (created with mode), flushes it, renames
// it over path and flushes the folder: afterwards path holds either its old
// content or all of the new, never a part. Throws core::EFileError naming path
// and the reason; path is then untouched.
void ReplaceFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);
// The same with the new content given in pieces, written one after the other.
void ReplaceFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                           mode_t mode);

// The same for a file that must be new: when path exists by the time the new
// file is complete, it stays and core::EFileError says so ("... it exists").
void CreateFileAtomically(const std::string& path, const std::string& bytes, mode_t mode);

// path with the symbolic links at its end followed to the entry they lead to
// (which may be missing), so that a replacement lands on that entry and the links
// stay. A relative link counts from the folder that holds it. Throws
// core::EFileError naming path when a link cannot be read or the links loop.
std::string FollowLinks(const std::string& path);

}  // namespace quenzel::platform
