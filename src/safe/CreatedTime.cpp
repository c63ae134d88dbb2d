/*
 * Converts between text, Unix time and a day count whose fraction is the time of day. Day 0 is 30
 * Dec 1899, 25,569 days before 1 Jan 1970, and the value is local wall-clock time. The two
 * formatters check a value with InRange and then split it into date and milliseconds.
 * CreatedFromIso parses text into wall-clock milliseconds; without a zone these are converted
 * directly, with one they are first brought to UTC and then shifted by the local offset.
 */
#include "safe/CreatedTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace quenzel::safe {

namespace {

constexpr double kFirstDay = -693593;     // 1 Jan 0001
constexpr double kPastLastDay = 2958466;  // 1 Jan 10000
constexpr int64_t kDaysBeforeUnixEpoch = 25569;
constexpr int64_t kMillisecondsPerDay = 86400000;

struct Civil {
    int64_t year;
    unsigned month, day;
};

// Days since 1 Jan 1970 to the proleptic Gregorian calendar.
Civil FromUnixDays(int64_t days) {
    // Counts from 1 Mar 0000, so that the leap day ends the year. Day 0 becomes 719468: era 4,
    // dayOfEra 135080, yearOfEra 369, dayOfYear 306, which comes out as 1 Jan 1970.
    days += 719468;
    // An era is 400 years or 146,097 days. Taking off 146096 first rounds negative days down
    // instead of toward zero.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 gives whole years.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, five months have 153 days in turn. Day 306 gives shifted = 10, which is
    // January and belongs to the next calendar year.
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Days since 1 Jan 1970 of a date in the proleptic Gregorian calendar.
int64_t ToUnixDays(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // The inverse of the month step above: 1 January counts as month 10, (153 * 10 + 2) / 5 + 1 -
    // 1 = 306.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// Keeps NaN, infinities and huge values from the integer conversion in SplitCreated, where they
// would be undefined.
bool InRange(double created) {
    return std::isfinite(created) && created >= kFirstDay && created < kPastLastDay;
}

// A value as its date and the milliseconds of its time of day.
struct WallClock {
    Civil date;
    int64_t milliseconds;
};

// The fraction counts forward from midnight on either side of day 0: -1.25 is day -1, 29 Dec 1899,
// at 06:00.
WallClock SplitCreated(double created) {
    int64_t days = static_cast<int64_t>(std::trunc(created));
    int64_t milliseconds =
        std::llround(std::fabs(created - static_cast<double>(days)) * kMillisecondsPerDay);
    if (milliseconds >= kMillisecondsPerDay) {
        milliseconds = 0;
        days += created < 0 ? -1 : 1;
    }
    return {FromUnixDays(days - kDaysBeforeUnixEpoch), milliseconds};
}

// Milliseconds of local wall-clock time since 1 Jan 1970 as a value: before
// 30 Dec 1899 the fraction is subtracted, so its magnitude stays the time of day.
double FromWallClockMilliseconds(int64_t milliseconds) {
    const int64_t sinceBase = milliseconds + kDaysBeforeUnixEpoch * kMillisecondsPerDay;
    int64_t days = sinceBase / kMillisecondsPerDay;
    int64_t timeOfDay = sinceBase % kMillisecondsPerDay;
    // Division rounds toward zero, so a time before day 0 is moved to the day it falls in. 18
    // hours before day 0 gives day 0 and -64,800,000, then day -1 and 21,600,000, and so -1.25.
    if (timeOfDay < 0) {
        timeOfDay += kMillisecondsPerDay;
        --days;
    }
    const double fraction = static_cast<double>(timeOfDay) / kMillisecondsPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

// The offset in force at that moment, so summer time follows the date and not today.
int64_t LocalOffsetMilliseconds(int64_t unixMilliseconds) {
    const time_t seconds = static_cast<time_t>(unixMilliseconds / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    return static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

// Reads count digits at text[at]; false when they are not there.
bool Digits(std::string_view text, size_t at, size_t count, int64_t& value) {
    // value may be overwritten even when false is returned, so callers must then drop it.
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string FormatCreated(double created) {
    char text[64];
    if (!InRange(created)) {
        // 17 significant digits are enough to tell any two doubles apart.
        std::snprintf(text, sizeof text, "%.17g", created);
        return text;
    }
    const WallClock clock = SplitCreated(created);
    // Seconds are cut off, not rounded: 13:45:59 shows as 13:45.
    const int64_t minutes = clock.milliseconds / 60000;
    std::snprintf(text, sizeof text, "%02u.%02u.%04lld %02lld:%02lld", clock.date.month,
                  clock.date.day, static_cast<long long>(clock.date.year),
                  static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
    return text;
}

std::string CreatedToIso(double created) {
    if (!InRange(created)) {
        return "";
    }
    const WallClock clock = SplitCreated(created);
    const int64_t ms = clock.milliseconds;
    char text[64];
    // 49,530,250 ms gives 13:45:30.250.
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(clock.date.year), clock.date.month, clock.date.day,
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

std::optional<double> CreatedFromIso(std::string_view text) {
    int64_t year, month, day, hour = 0, minute = 0, second = 0, milliseconds = 0;
    // The length is tested before text[4] and text[7] are read; keep that order.
    if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
        !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) || month < 1 ||
        month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    size_t at = 10;
    // The time is optional, and so are its seconds; a date alone means midnight.
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        if (!Digits(text, at + 1, 2, hour) || text.size() < at + 6 || text[at + 3] != ':' ||
            !Digits(text, at + 4, 2, minute) || hour > 23 || minute > 59) {
            return std::nullopt;
        }
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!Digits(text, at + 1, 2, second) || second > 59) {
                return std::nullopt;
            }
            at += 3;
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                size_t end = at + 1;
                int64_t scale = 100;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
                    // Digits weigh 100, 10, 1 and then 0, so .5 gives 500 ms and .2509 gives 250.
                    milliseconds += (text[end] - '0') * scale;
                    scale /= 10;
                    ++end;
                }
                if (end == at + 1) {
                    return std::nullopt;
                }
                at = end;
            }
        }
    }
    const int64_t wall =
        (ToUnixDays(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second) *
            1000 +
        milliseconds;
    // No zone: the time is already local. Past this point text[at] exists.
    if (at == text.size()) {
        return FromWallClockMilliseconds(wall);
    }
    int64_t offset = 0;
    if (text.substr(at) == "Z") {
        offset = 0;
    } else if (text[at] == '+' || text[at] == '-') {
        int64_t offsetHours, offsetMinutes = 0;
        const std::string_view zone = text.substr(at + 1);
        // Takes the forms 02, 02:00 and 0200 after the sign.
        const bool ok =
            Digits(zone, 0, 2, offsetHours) &&
            (zone.size() == 2 ||
             (zone.size() == 5 && zone[2] == ':' && Digits(zone, 3, 2, offsetMinutes)) ||
             (zone.size() == 4 && Digits(zone, 2, 2, offsetMinutes)));
        if (!ok) {
            return std::nullopt;
        }
        // An offset east of Greenwich is positive and subtracted below: 12:00+02:00 gives
        // 7,200,000 ms and so 10:00 UTC.
        offset = (offsetHours * 60 + offsetMinutes) * 60000 * (text[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    return CreatedFromUnixMilliseconds(wall - offset);
}

double CreatedFromUnixMilliseconds(int64_t milliseconds) {
    return FromWallClockMilliseconds(milliseconds + LocalOffsetMilliseconds(milliseconds));
}

double NowCreated() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Local seconds with their nanoseconds, not rounded to milliseconds. Noon on 1 Jan 1970 would
    // give 43200 / 86400 + 25569 = 25569.5.
    const double seconds = static_cast<double>(now.tv_sec + local.tm_gmtoff) + now.tv_nsec / 1e9;
    return seconds / 86400.0 + static_cast<double>(kDaysBeforeUnixEpoch);
}

}  // namespace quenzel::safe
