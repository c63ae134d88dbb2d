#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenzel::safe {

// Throws ECsvError when the file's byte-order mark says UTF-16 or UTF-32: the
// rows are read as UTF-8 only.
void RefuseOtherEncodings(std::string_view text);

// Why a field's text is no text a record can take before its characters are
// looked at: a NUL byte (it would end the field early), or bytes that are not
// UTF-8. nullopt when it is UTF-8 without NUL.
std::optional<std::string> UnreadableText(std::string_view text);

// Whether "YYYY-MM-DD…" names a day the calendar has (no 31 February).
bool IsCalendarDay(std::string_view text);

}  // namespace quenzel::safe
