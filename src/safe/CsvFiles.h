#pragma once

#include <optional>
#include <string>

namespace quenzel::safe {

// A file's bytes that are zeroed when dropped: a CSV export holds every password.
struct SecretText {
    std::string bytes;
    SecretText() = default;
    explicit SecretText(std::string text) : bytes(std::move(text)) {}
    SecretText(SecretText&&) = default;
    ~SecretText();
};

// Throws core::EFileError naming the file.
SecretText ReadCsvFile(const std::string& path);

// Why an export may not be written to path: a symbolic link, something other
// than a regular file, or (unless replacing is allowed) a file that exists.
std::optional<std::string> RefuseExportTarget(const std::string& path, bool replaceExisting);

// Writes the export readable by its owner only. It is renamed into place, so a
// link put there meanwhile is replaced, never followed.
void WriteExportFile(const std::string& path, const std::string& csv);

}  // namespace quenzel::safe
