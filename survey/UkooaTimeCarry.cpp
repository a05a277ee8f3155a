#include "survey/UkooaTimeCarry.h"

#include "utils/TDateTime.h"

#include <cmath>

namespace Domain {

namespace {

constexpr double MicrosecondsPerSecond = 1'000'000.0;
constexpr long long MicrosecondsPerMinute = 60'000'000;
// Far beyond any time field, and well inside what a long long holds.
constexpr double MaxSeconds = 1e9;

int DaysInYear(int year) {
    return year <= 0 || TDateTime::IsLeapYear(year) ? 366 : 365;
}

long long Microseconds(double seconds) {
    return static_cast<long long>(std::floor(seconds * MicrosecondsPerSecond + 0.5));
}

} // namespace

void AddMinute(UkooaTime& time) {
    if (++time.minute != 60)
        return;
    time.minute = 0;
    if (++time.hour != 24)
        return;
    time.hour = 0;
    if (++time.dayOfYear != DaysInYear(time.year) + 1)
        return;
    time.dayOfYear = 1;
    ++time.year;
}

void AddSecond(UkooaTime& time) {
    if (++time.second != 60)
        return;
    time.second = 0;
    AddMinute(time);
}

bool RoundSecondsToMicroseconds(UkooaTime& time, long long& microseconds) {
    if (!std::isfinite(time.seconds) || std::fabs(time.seconds) > MaxSeconds)
        return false;
    microseconds = Microseconds(time.seconds);
    if (time.seconds < 60.0 && microseconds >= MicrosecondsPerMinute) {
        microseconds -= MicrosecondsPerMinute;
        time.seconds = 0.0;
        time.second = 0;
        AddMinute(time);
    }
    return true;
}

bool RoundFractionToMicroseconds(UkooaTime& time, long long& microseconds) {
    if (!std::isfinite(time.seconds) || std::fabs(time.seconds) > MaxSeconds)
        return false;
    microseconds = Microseconds(time.seconds - std::floor(time.seconds));
    if (microseconds >= static_cast<long long>(MicrosecondsPerSecond)) {
        microseconds = 0;
        AddSecond(time);
    }
    return true;
}

} // namespace Domain
