#pragma once

// Calendar helpers for the survey formats and zip entry times.
namespace Utils {

// Month and day of the given day of the year: day 0 is 31 December of the year before, a day past the
// year's end runs into the next year (whose number is not returned). Throws App::Exception when the year,
// or the date reached, lies outside the years 1 to 9999.
void DayOfYearToMonthDay(int year, int dayOfYear, int& month, int& day);

// Brings each field into range with at most one unit of carry into the next larger field (a minute of 125
// becomes 0 and the hour goes up by one): seconds above 59.999999 carry, fields below range are raised to
// their minimum, and a year outside 1 to 9999 becomes 1. The result is always a valid date and time.
void NormaliseDateTime(int& year, int& month, int& day, int& hour, int& minute, double& seconds);

} // namespace Utils
