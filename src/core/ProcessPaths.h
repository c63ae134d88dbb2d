#pragma once

#include <string>

namespace quenzel::core {

// Set once at start-up, each ending in "/".
// ExeDir: the app folder, home of "options.ini" and "safe.pak".
std::string& ExeDir();
// TempDir: the system's temporary folder.
std::string& TempDir();

}  // namespace quenzel::core
