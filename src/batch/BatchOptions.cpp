#include "batch/BatchOptions.h"

#include <algorithm>
#include <thread>

namespace quenzel::batch {

namespace {

int PerCore(unsigned perCore) {
    return static_cast<int>(
        std::min(64u, std::max(1u, std::thread::hardware_concurrency()) * perCore));
}

}  // namespace

int DefaultWorkers() {
    return PerCore(8);
}

int LargeFilesAtOnce() {
    return PerCore(1);
}

}  // namespace quenzel::batch
