#pragma once

namespace quenzel::platform {

// The cores this process may run on (taskset, a container's cpuset), not all
// the machine has; at least one.
int UsableCores();

}  // namespace quenzel::platform
