#pragma once

#include <cstddef>

namespace quenzel::platform::detail {

// The seam of FailIoAfterBytes for every writer and reader of the platform
// layer: how much of count may pass before the armed failure; sets fail when
// the failure strikes within count (it is then disarmed).
std::size_t AllowedBeforeFailure(std::size_t count, bool& fail);

}  // namespace quenzel::platform::detail
