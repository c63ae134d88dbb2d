#pragma once

namespace quenzel::platform {

// The first thing both programs do: no core file (RLIMIT_CORE 0) and not
// dumpable (PR_SET_DUMPABLE 0), so a crash writes no passwords or records to
// disk and no other process of the user can attach to this one or read its
// memory. Failures are ignored: the program runs on either way. With
// QUENZEL_TRACEABLE=1 the process stays dumpable (still without core files), for
// tests that read /proc/PID/io and for debugging.
void HardenProcess();

}  // namespace quenzel::platform
