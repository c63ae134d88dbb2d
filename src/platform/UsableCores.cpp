/*
 * Counts the processors in the calling thread's affinity mask, and answers 1 when that mask cannot
 * be read.
 */
#include "platform/UsableCores.h"

#include <sched.h>

#include <algorithm>

namespace quenzel::platform {

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace quenzel::platform
