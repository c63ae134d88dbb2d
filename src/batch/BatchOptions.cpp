#include "batch/BatchOptions.h"

#include <algorithm>
#include <thread>

namespace quenzel::batch {

namespace {

int PerCore(int perCore) {
    return std::min(64, Cores() * perCore);
}

}  // namespace

int Cores() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int DefaultWorkers() {
    return PerCore(16);
}

int LargeFilesAtOnce() {
    return PerCore(1);
}

}  // namespace quenzel::batch
