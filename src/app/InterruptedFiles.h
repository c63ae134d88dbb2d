#pragma once

#include <optional>

#include "app/CommandRunner.h"
#include "core/Feedback.h"
#include "key/Key.h"

namespace quenzel::app {

// Interrupted transforms (encipher/Recovery.h) as the window handles them.

// Restores the files the key's password left interrupted, off the UI thread
// through runner: rolling back a large file takes a while. Nothing without a key.
void RestoreInterruptedFiles(const std::optional<key::Key>& key, CommandRunner& runner);

// At start-up, once a key file may have set the password: the files of that
// password are restored, every other one is listed in the log until its password
// is set, and journals of other versions or of a running Quenzel are named.
void TellInterruptedFiles(const std::optional<key::Key>& key, CommandRunner& runner,
                          core::Feedback& log);

}  // namespace quenzel::app
