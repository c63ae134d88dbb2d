/*
 * Converts line breaks in text both ways between a bare LF and CR LF.
 */
#include "safe/NoteLineBreaks.h"

#include "core/SecureZero.h"

namespace quenzel::safe {

std::string WithCrLf(const std::string& text) {
    // Counted first so that out is reserved at its final size and does not reallocate while it
    // grows.
    std::size_t bareLineFeeds = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bareLineFeeds += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    }
    std::string out;
    out.reserve(text.size() + bareLineFeeds);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

std::string PlainLineBreaks(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    // text is the function's own copy, so it is wiped here.
    core::SecureZeroString(text);
    return out;
}

}  // namespace quenzel::safe
