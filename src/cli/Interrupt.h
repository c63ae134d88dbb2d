#pragma once

namespace quenzel::cli {

// Ctrl-C and SIGTERM set a flag instead of killing the process, so that a file
// being transformed is restored before the program ends. So does a reader of
// the output that goes away (`quenzel-cli decipher docs | head`): the writes
// fail instead, and the batch stops as after Ctrl-C.
void InstallInterruptHandlers();
bool Interrupted();

}  // namespace quenzel::cli
