#include "safe/BZip2Threads.h"

#include <algorithm>
#include <atomic>

#include "platform/UsableCores.h"

namespace quenzel::safe {

namespace {

std::atomic<int> chosen{0};

}  // namespace

int BZip2Threads() {
    const int threads = chosen.load();
    if (threads > 0) {
        return threads;
    }
    // On one core, blocks side by side only cost more.
    return std::clamp(platform::UsableCores(), 1, 4);
}

void SetBZip2Threads(int threads) {
    chosen.store(std::max(threads, 0));
}

}  // namespace quenzel::safe
