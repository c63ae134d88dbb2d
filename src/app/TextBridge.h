#pragma once

#include <QString>
#include <optional>
#include <string>

namespace quenzel::app {

// Paths, log lines and error messages are bytes as the file system has them.
QString FromFileBytes(const std::string& bytes);
std::string ToFileBytes(const QString& text);

// Passwords and safe fields are Windows-1251 bytes; nullopt when a character of
// text does not exist in that code page (never replaced silently).
std::optional<std::string> ToCodePage(const QString& text);
QString FromCodePage(const std::string& bytes);

// Zeroes the text's characters when no other QString shares them (a shared
// buffer belongs to its other holder too), and empties it.
void SecureZeroQString(QString& text);

}  // namespace quenzel::app
