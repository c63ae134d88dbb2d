#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace quenzel::settings {

// options.ini could not be written (or read back for a change); names the file.
class ESettingsError : public std::runtime_error {
  public:
    ESettingsError(const std::string& path, const std::string& message)
        : std::runtime_error(message), path_(path) {}
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// options.ini, read afresh whenever a value is needed and written back at once.
// Values are bytes as they stand in the file; writing keeps comments, the order
// of sections and keys, and every other key. A missing or unreadable file reads
// as empty.
class Settings {
  public:
    explicit Settings(std::string path) : path_(std::move(path)) {}
    // options.ini in the app folder (platform::AppFolderPath), which is made
    // when missing.
    static Settings InAppFolder();

    const std::string& Path() const { return path_; }

    // nullopt when the file, the section or the key is missing.
    std::optional<std::string> ReadString(const std::string& section, const std::string& key) const;
    // A whole number (optionally signed, or "0x" and hexadecimal digits) that fits
    // 32 bits; anything else, or a missing key, gives fallback.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;

    // Read, changed and replaced under the lock file "<options.ini>.lock", so that
    // two programs writing in turn keep both changes; through a symbolic link the
    // file it leads to is replaced, not the link. A section, key or value holding
    // CR, LF or NUL is refused: it would end the line and start keys of its own.
    // Throws ESettingsError; the file is then as it was.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);

  private:
    std::string path_;
};

// False when text holds CR, LF or NUL: as a value it would end its line and
// start keys of its own (or end the file).
bool FitsOneSettingsLine(const std::string& text);

// The whole-number rule of ReadInteger, for one value.
std::optional<int> ParseSettingsInteger(const std::string& text);

}  // namespace quenzel::settings
