/*
 * Copies text byte by byte, replacing control characters with visible escapes.
 */
#include "core/EscapeControls.h"

#include <cstdio>

namespace quenzel::core {

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, or bytes from 0x80 up could be negative and pass for controls below 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        char escaped[8];
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned char>(text[++i]));
            out += escaped;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace quenzel::core
