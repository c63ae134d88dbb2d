#pragma once

#include <cstddef>
#include <string>

namespace quenzel::platform::detail {

// The seam of FailIoAfterBytes for every writer and reader of the platform
// layer: how much of count may pass before the armed failure; sets fail when
// the failure strikes within count (it is then disarmed). path is the file the
// I/O is for, for the failure armed on one file only.
std::size_t AllowedBeforeFailure(const std::string& path, std::size_t count, bool& fail);

}  // namespace quenzel::platform::detail
