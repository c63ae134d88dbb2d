#include "platform/Hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace quenzel::platform {

void HardenProcess() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // Tests that follow a running program in /proc/PID/io, and debuggers, need
    // it readable; whoever can set the environment could preload a library anyway.
    const char* traceable = std::getenv("QUENZEL_TRACEABLE");
    if (!traceable || std::strcmp(traceable, "1") != 0) {
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
}

}  // namespace quenzel::platform
