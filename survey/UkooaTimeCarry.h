#pragma once

#include "survey/DomainDefinitions.h"

namespace Domain {

// The seconds of record times rounded to whole microseconds, as the six-decimal fields print them. When the
// rounding reaches a full minute (or, for a fraction, a full second) the unit is carried into the next
// field, on up to the day of the year and the year, so that no field ever reads 60.000000 or 1000000.
// Fields that are out of their range already are left as they are; only the carry itself is applied.

// `time.seconds` in microseconds, halves up; at 60 s the minute is carried. False, with nothing changed, for
// seconds that are not a finite number of microseconds.
bool RoundSecondsToMicroseconds(UkooaTime& time, long long& microseconds);

// The fraction of `time.seconds` in microseconds, halves up; a fraction that rounds to a whole second is
// carried into `time.second`. False, with nothing changed, for seconds that are not finite.
bool RoundFractionToMicroseconds(UkooaTime& time, long long& microseconds);

// One more second or minute, carried through the fields above it. A day of the year past the year's end
// becomes day 1 of the next year; a year of 0 or less (not known) is taken to have 366 days.
void AddSecond(UkooaTime& time);
void AddMinute(UkooaTime& time);

} // namespace Domain
