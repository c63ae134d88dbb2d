#include "safe/SafeLock.h"

namespace quenzel::safe {

platform::FileLock LockSafe(const std::string& path, std::chrono::milliseconds wait) {
    auto lock = platform::FileLock::Acquire(path + ".lock", wait);
    if (!lock) {
        throw ESafeInUse();
    }
    return std::move(*lock);
}

}  // namespace quenzel::safe
