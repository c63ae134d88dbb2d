#pragma once

namespace quenzel::cli {

// Ctrl-C and SIGTERM set a flag instead of killing the process, so that a file
// being transformed is restored before the program ends. So does a reader of
// the output that goes away (`quenzel-cli decipher docs | head`): the writes
// fail instead, and the batch stops as after Ctrl-C.
void InstallInterruptHandlers();
// A command that must undo something before it ends (a password left on the
// clipboard) also stops so when its terminal goes away (SIGHUP) or on SIGQUIT.
void AlsoStopOnHangUp();
bool Interrupted();

}  // namespace quenzel::cli
