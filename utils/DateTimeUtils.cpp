#include "utils/DateTimeUtils.h"

#include "utils/Exception.h"
#include "utils/TDateTime.h"

#include <string>

namespace {

constexpr double SecondsLimit = 59.999999;
constexpr int MinYear = 1;
constexpr int MaxYear = 9999;

bool YearInRange(int year) {
    return year >= MinYear && year <= MaxYear;
}

// The length of the month that the day will end up in once the month and year steps have run: a month
// still out of range becomes January (of the next year when above 12), and an invalid year becomes year 1.
int DayLimit(int year, int month) {
    if (month > 12)
        ++year;
    if (month < 1 || month > 12)
        month = 1;
    return TDateTime::DaysInMonth(YearInRange(year) ? year : MinYear, month);
}

} // namespace

namespace Utils {

void DayOfYearToMonthDay(int year, int dayOfYear, int& month, int& day) {
    const TDateTime first = TDateTime::Encode(year, 1, 1);
    const double last = TDateTime::Encode(MaxYear, 12, 31).Value();
    const double earliest = TDateTime::Encode(MinYear, 1, 1).Value();
    const double value = first.Value() + (static_cast<double>(dayOfYear) - 1.0);
    if (value < earliest || value > last)
        throw App::Exception("Invalid date: day " + std::to_string(dayOfYear) + " of " +
                             std::to_string(year));
    const TDateTime::Parts parts = TDateTime(value).Decode();
    month = parts.month;
    day = parts.day;
}

void NormaliseDateTime(int& year, int& month, int& day, int& hour, int& minute, double& seconds) {
    if (seconds > SecondsLimit) {
        seconds = 0.0;
        ++minute;
    } else if (!(seconds >= 0.0)) { // NaN too
        seconds = 0.0;
    }
    if (minute >= 60) {
        minute = 0;
        ++hour;
    } else if (minute < 0) {
        minute = 0;
    }
    if (hour >= 24) {
        hour = 0;
        ++day;
    } else if (hour < 0) {
        hour = 0;
    }
    if (day > DayLimit(year, month)) {
        day = 1;
        ++month;
    } else if (day < 1) {
        day = 1;
    }
    if (month > 12) {
        month = 1;
        ++year;
    } else if (month < 1) {
        month = 1;
    }
    if (!YearInRange(year))
        year = MinYear;
}

} // namespace Utils
