#include "safe/BZip2Threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quenzel::safe {

namespace {

std::atomic<int> chosen{0};

}  // namespace

int BZip2Threads() {
    const int threads = chosen.load();
    if (threads > 0) {
        return threads;
    }
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

void SetBZip2Threads(int threads) {
    chosen.store(std::max(threads, 0));
}

}  // namespace quenzel::safe
