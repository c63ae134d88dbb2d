#pragma once

#include <string>

namespace quenzel::safe {

// The "Created:" value as the page's picker shows it, "MM.dd.yyyy HH:mm": the
// integral part counts days from 30 Dec 1899, the fraction's magnitude is the
// time of day (so -1.25 is 29 Dec 1899, 06:00). A value outside the years 1 to
// 9999, or not a number, is shown as the number.
std::string FormatCreated(double created);

// The current local date and time, counted as Created is.
double NowCreated();

}  // namespace quenzel::safe
