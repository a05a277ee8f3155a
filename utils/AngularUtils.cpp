/*
 * Splits an angle into whole degrees, whole minutes and decimal seconds, rounding at fixed decimal
 * places between the steps so that floating-point noise does not turn a whole value into one just
 * below it. Degree input carries seconds near a full minute itself; radian input leaves the
 * rounding and carrying to NormaliseDms.
 */
#include "utils/AngularUtils.h"

#include "utils/MathUtils.h"

#include <cmath>
#include <limits>

namespace {

// A seconds value above this counts as a full minute.
constexpr double SecondsLimit = 59.999999;

// Absent values (-999999999.9 in radians) reach past the int range; casting those would be undefined.
int WholePart(double x) {
    // The comparisons are negated so that NaN, for which both are false, also ends at the int
    // minimum instead of reaching the cast.
    if (!(x > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(x < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(std::floor(x));
}

} // namespace

namespace Utils {

char HemisphereLetter(double value, int axis) {
    switch (axis) {
    case 0:
        return value < 0 ? 'S' : 'N';
    case 1:
        return value < 0 ? 'W' : 'E';
    default:
        return ' ';
    }
}

void DegreesToDms(double degrees, int& wholeDegrees, int& minutes, double& seconds, int* sign) {
    // Rounding first keeps a value such as 10.4999999999 from splitting into 10°29'59.99…"; for
    // 10.5 the steps give 10, then 0.5 × 60 = 30 minutes, then 0 seconds.
    double x = RoundTo(degrees, 9);
    if (sign)
        *sign = x < 0 ? -1 : 1;
    x = std::fabs(x);
    wholeDegrees = WholePart(x);
    const double mm = RoundTo(x - wholeDegrees, 8) * 60.0;
    minutes = WholePart(mm);
    seconds = RoundTo((mm - minutes) * 60.0, 7);
    // For example, 59.9999995 seconds become 0 with one more minute, which can make the minutes
    // 60.
    if (seconds > SecondsLimit) {
        seconds = 0.0;
        ++minutes;
    }
}

void RadiansToDms(double radians, int axis, int& wholeDegrees, int& minutes, double& seconds, char& letter) {
    letter = HemisphereLetter(radians, axis);
    const double x = RoundTo(std::fabs(radians) * DegreesPerRadian, 9);
    wholeDegrees = WholePart(x);
    // Rounded to 7 places so that a minute value like 29.99999999 is counted as 30 before the
    // whole part is taken.
    const double mm = RoundTo((x - wholeDegrees) * 60.0, 7);
    minutes = WholePart(mm);
    seconds = (mm - minutes) * 60.0;
}

void NormaliseDms(int& degrees, int& minutes, double& seconds, int decimals) {
    seconds = RoundTo(seconds, decimals);
    // One carry per unit is enough for seconds below 60 before rounding: 59.96 at 1 decimal rounds
    // to 60.0 and becomes 0.0 with one more minute.
    if (seconds >= 60.0) {
        seconds -= 60.0;
        ++minutes;
    }
    if (minutes >= 60) {
        minutes -= 60;
        ++degrees;
    }
}

} // namespace Utils
