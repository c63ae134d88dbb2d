#include "batch/BatchOptions.h"

#include <algorithm>
#include <thread>

namespace quenzel::batch {

int DefaultWorkers() {
    constexpr unsigned kFilesPerCore = 4;
    return static_cast<int>(
        std::min(64u, std::max(1u, std::thread::hardware_concurrency()) * kFilesPerCore));
}

}  // namespace quenzel::batch
