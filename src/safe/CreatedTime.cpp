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
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

std::string FormatCreated(double created) {
    char text[64];
    if (!std::isfinite(created) || created < kFirstDay || created >= kPastLastDay) {
        std::snprintf(text, sizeof text, "%.17g", created);
        return text;
    }
    int64_t days = static_cast<int64_t>(std::trunc(created));
    int64_t milliseconds =
        std::llround(std::fabs(created - static_cast<double>(days)) * kMillisecondsPerDay);
    if (milliseconds >= kMillisecondsPerDay) {
        milliseconds = 0;
        days += created < 0 ? -1 : 1;
    }
    const Civil date = FromUnixDays(days - kDaysBeforeUnixEpoch);
    const int64_t minutes = milliseconds / 60000;
    std::snprintf(text, sizeof text, "%02u.%02u.%04lld %02lld:%02lld", date.month, date.day,
                  static_cast<long long>(date.year), static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return text;
}

double NowCreated() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const double seconds = static_cast<double>(now.tv_sec + local.tm_gmtoff) + now.tv_nsec / 1e9;
    return seconds / 86400.0 + static_cast<double>(kDaysBeforeUnixEpoch);
}

}  // namespace quenzel::safe
