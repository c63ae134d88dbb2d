#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenzel::safe {

// The "Created:" value as the page's picker shows it, "MM.dd.yyyy HH:mm": the
// integral part counts days from 30 Dec 1899, the fraction's magnitude is the
// time of day (so -1.25 is 29 Dec 1899, 06:00). A value outside the years 1 to
// 9999, or not a number, is shown as the number.
std::string FormatCreated(double created);

// The current local date and time, counted as Created is.
double NowCreated();

// ISO 8601 as exports write dates: "2024-03-01", "2024-03-01T09:30:00",
// with ".123" and a zone ("Z", "+02:00") where given. A time with a zone is
// moved to local time, one without is taken as it stands. nullopt when the
// text is not such a date.
std::optional<double> CreatedFromIso(std::string_view text);
// Milliseconds since 1 Jan 1970 UTC, as local time.
double CreatedFromUnixMilliseconds(int64_t milliseconds);
// "yyyy-MM-ddTHH:mm:ss.zzz" with no zone, which reads back as local time.
std::string CreatedToIso(double created);

}  // namespace quenzel::safe
