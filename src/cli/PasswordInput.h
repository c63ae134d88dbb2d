#pragma once

#include <stdexcept>
#include <string>

#include "core/SecretText.h"
#include "key/Key.h"

namespace quenzel::cli {

struct PasswordOptions {
    std::string keyFile;     // the whole file, byte for byte
    bool fromStdin = false;  // the first line of standard input
};

class PasswordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The key of the password from the key file, from standard input, or asked on
// the terminal without echo (twice when confirm is set). Typed text is converted
// to code page 1251, as the window does. The password's bytes are zeroed as soon
// as the key is made, whichever way it ends.
key::Key ObtainKey(const PasswordOptions& options, bool confirm);
// The password itself (Windows-1251 bytes, or the key file's bytes), asked once
// on the terminal when no other source is given.
core::SecretText ObtainPasswordText(const PasswordOptions& options);
// The key of a new password for the safe: the key file's content, or typed twice
// on the terminal.
key::Key ObtainNewKey(const std::string& keyFile);

// A record's password, in code page 1251: the next line of standard input, or
// typed twice on the terminal. A missing line is refused; an empty line only
// with allowEmpty (an empty password typed twice is taken as meant).
core::SecretText ObtainEntryPassword(bool fromStdin, bool allowEmpty);

// A text kept off the command line (UTF-8 as typed): the next line of standard
// input, or asked once on the terminal without echo when standard input is the
// terminal. A missing line is refused, naming what.
std::string ObtainSecretLine(const std::string& what);

}  // namespace quenzel::cli
