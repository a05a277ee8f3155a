#pragma once

#include "utils/TDateTime.h"

namespace Domain {

// A record time in one of two forms: a date-time, or a year, day of year and time of day.
struct PxTimeStamp {
    bool isDateTime = true;
    TDateTime dateTime;
    int year = 0;
    int dayOfYear = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    PxTimeStamp() = default;
    explicit PxTimeStamp(TDateTime value) : dateTime(value) {}

    // The year form takes the year as it is. A date-time gets the year for a year above 0, month, day and
    // time kept (29 February becomes 28 February in a common year); otherwise nothing changes.
    void SetYear(int newYear);
};

} // namespace Domain
