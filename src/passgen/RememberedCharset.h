#pragma once

#include <string>

#include "settings/Settings.h"

namespace quenzel::passgen {

// The custom set last typed into the generator, as Windows-1251 bytes in
// options.ini: the default set when nothing is remembered, an empty text when an
// empty one is.
std::string ReadRememberedCharset(const settings::Settings& settings);
// Throws settings::ESettingsError naming the file.
void RememberCharset(settings::Settings& settings, const std::string& charset);

}  // namespace quenzel::passgen
