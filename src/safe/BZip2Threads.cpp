#include "safe/BZip2Threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace quenzel::safe {

namespace {

std::atomic<int> chosen{0};

// The cores this process may run on (taskset, a container's cpuset), not all
// the machine has: on one core, blocks side by side only cost more.
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return CPU_COUNT(&set);
}

}  // namespace

int BZip2Threads() {
    const int threads = chosen.load();
    if (threads > 0) {
        return threads;
    }
    return std::clamp(UsableCores(), 1, 4);
}

void SetBZip2Threads(int threads) {
    chosen.store(std::max(threads, 0));
}

}  // namespace quenzel::safe
