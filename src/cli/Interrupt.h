#pragma once

namespace quenzel::cli {

// Ctrl-C and SIGTERM set a flag instead of killing the process, so that a file
// being transformed is restored before the program ends.
void InstallInterruptHandlers();
bool Interrupted();

}  // namespace quenzel::cli
