#pragma once

#include <string>

namespace quenzel::encipher {

// The whole content of the file, byte for byte: no trimming, line breaks and
// all. Throws core::EFileError when it cannot be opened or read.
std::string ReadKeyFileContent(const std::string& path);

// The same, or an empty text when no file exists at path.
std::string ReadKeyFile(const std::string& path);

}  // namespace quenzel::encipher
