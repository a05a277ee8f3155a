#pragma once

#include <chrono>

namespace TestSupport {

// Days since 1899-12-30 with the time of day as the fraction, worked out with the standard calendar rather
// than the program's own date type: the oracle for date-time values.
inline double CalendarDays(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                           int second = 0) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / month / std::chrono::day{day}};
    const sys_days epoch{std::chrono::year{1899} / December / 30};
    return static_cast<double>((date - epoch).count()) + ((hour * 60.0 + minute) * 60.0 + second) / 86'400.0;
}

} // namespace TestSupport
