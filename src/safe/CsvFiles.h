#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/SecretText.h"

namespace quenzel::safe {

// A CSV file holds every password: its bytes are wiped when they go.
using core::SecretText;

// The largest CSV file read: far more than a full safe's records as text.
constexpr std::size_t kMaxCsvFile = 256u << 20;

// Throws core::EFileError naming the file, and ECsvError for a file larger than
// kMaxCsvFile (told by its size before it is read, or while reading what has none).
SecretText ReadCsvFile(const std::string& path);

// Why an export may not be written to path: a symbolic link, something other
// than a regular file, or (unless replacing is allowed) a file that exists.
std::optional<std::string> RefuseExportTarget(const std::string& path, bool replaceExisting);

// Writes the export readable by its owner only. It is renamed into place, so a
// link put there meanwhile is replaced, never followed; without replaceExisting
// a file that appeared there meanwhile stays and the export is refused.
void WriteExportFile(const std::string& path, const std::string& csv, bool replaceExisting);

}  // namespace quenzel::safe
