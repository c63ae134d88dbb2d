#pragma once

#include <string>

namespace quenzel::safe {

// The page's notes keep CR LF between lines, as its memos deliver them.

// LF alone becomes CR LF; a lone CR stays one, so that a note comes back as it
// went out. Sized once: no outgrown copy of the text is left behind.
std::string WithCrLf(const std::string& text);

// CR LF becomes a plain line break, as exports write them; text is zeroed.
std::string PlainLineBreaks(std::string text);

}  // namespace quenzel::safe
