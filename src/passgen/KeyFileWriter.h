#pragma once

#include <string>

#include "core/SecretText.h"

namespace quenzel::passgen {

// A "secret key" file: exactly the password's bytes, no line break. It is
// readable by its owner only and replaces what stood at path in one step (a
// symbolic link there is replaced, not followed), so a failed write leaves the
// old key as it was: it may be the only key to the user's files. Only a
// regular file or a symbolic link is replaced (the link, never what it points
// to; never a FIFO, a device or a folder), and nothing in the app folder. Throws core::EFileError
// naming path.
void WriteKeyFile(const std::string& path, const core::SecretText& password);

}  // namespace quenzel::passgen
