#pragma once

#include <string>
#include <string_view>

namespace quenzel::core {

// text with its control characters written out, so that a file name never
// breaks a log line or drives a terminal: "\n", "\r", "\t" and "\xHH" for the
// other bytes below 0x20 and for 0x7F, "\u00HH" for the UTF-8 encoded C1
// controls (U+0080 to U+009F). Everything else is kept as it is.
std::string EscapeControls(std::string_view text);

}  // namespace quenzel::core
