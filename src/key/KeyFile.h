#pragma once

#include <cstdint>
#include <string>

#include "core/SecretText.h"

namespace quenzel::key {

// The generator writes at most 1 MB; a larger file is no key file, and read
// whole it would take that much memory.
constexpr int64_t kMaxKeyFileSize = 16 * 1024 * 1024;

// The whole content of the file, byte for byte: no trimming, line breaks and
// all. Throws core::EFileError when it cannot be opened or read, or is larger
// than kMaxKeyFileSize.
core::SecretText ReadKeyFileContent(const std::string& path);

// The same, or an empty text when no file exists at path.
core::SecretText ReadKeyFile(const std::string& path);

}  // namespace quenzel::key
