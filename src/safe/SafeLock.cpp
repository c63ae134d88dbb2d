#include "safe/SafeLock.h"

#include <algorithm>

#include "core/Errors.h"

namespace quenzel::safe {

namespace {

// How often an interruptible wait looks at its flag.
constexpr std::chrono::milliseconds kInterruptPoll{100};

}  // namespace

platform::FileLock LockSafe(const std::string& path, std::chrono::milliseconds wait,
                            const std::function<bool()>& interrupted) {
    const std::string lockPath = path + ".lock";
    if (!interrupted) {
        if (auto lock = platform::FileLock::Acquire(lockPath, wait)) {
            return std::move(*lock);
        }
        throw ESafeInUse();
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto lock = platform::FileLock::Acquire(
            lockPath, std::clamp(left, std::chrono::milliseconds(0), kInterruptPoll));
        if (lock) {
            return std::move(*lock);
        }
        if (interrupted()) {
            throw core::EInterrupted();
        }
        if (left <= kInterruptPoll) {
            throw ESafeInUse();
        }
    }
}

}  // namespace quenzel::safe
