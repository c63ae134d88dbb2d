/*
 * Turns the number of usable cores into batch limits, both capped at 64: 8 cores give 64 workers
 * and 8 large files.
 */
#include "batch/BatchOptions.h"

#include <algorithm>

#include "platform/UsableCores.h"

namespace quenzel::batch {

namespace {

int PerCore(int perCore) {
    return std::min(64, platform::UsableCores() * perCore);
}

}  // namespace

int DefaultWorkers() {
    return PerCore(16);
}

int LargeFilesAtOnce() {
    return PerCore(1);
}

}  // namespace quenzel::batch
