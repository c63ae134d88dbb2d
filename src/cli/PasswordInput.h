#pragma once

#include <stdexcept>
#include <string>

namespace quenzel::cli {

struct PasswordOptions {
    std::string keyFile;     // the whole file, byte for byte
    bool fromStdin = false;  // the first line of standard input
};

class PasswordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The password's bytes: from the key file, from standard input, or asked on the
// terminal without echo (twice when confirm is set). Typed text is converted to
// code page 1251, as the window does.
std::string ObtainPassword(const PasswordOptions& options, bool confirm);

}  // namespace quenzel::cli
