#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quenzel::platform {

void OpenMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is taken, and every lower one is open by now.
        const int opened = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (opened != fd) {
            // Without it the next open file would take the place; running on
            // is the one unsafe choice.
            _exit(127);
        }
        // Children inherit their standard streams.
        fcntl(fd, F_SETFD, 0);
    }
}

}  // namespace quenzel::platform
