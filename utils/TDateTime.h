#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A local date-time as days since 1899-12-30, the fraction being the time of day.
// Values before that day are negative whole days with a positive time-of-day fraction.
class TDateTime {
public:
    struct Parts {
        int year = 1899;
        int month = 12;
        int day = 30;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
        bool operator==(const Parts&) const = default;
    };

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : value_(days) {}

    constexpr double Value() const { return value_; }
    auto operator<=>(const TDateTime&) const = default;

    // Empty for a date or time outside the calendar (years 1 to 9999).
    static std::optional<TDateTime> TryEncode(const Parts& parts);
    // Throws App::Exception for a date or time outside the calendar.
    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int millisecond = 0);
    // Rounded to the millisecond, as the date-time text formats show it.
    Parts Decode() const;

    static TDateTime FromTimePoint(std::chrono::system_clock::time_point tp);
    // Local time of a moment given as seconds and nanoseconds since 1970-01-01 UTC (a file's time stamp),
    // clamped to the calendar: the time stamps of files dated after 2262 do not fit a nanosecond clock.
    static TDateTime FromUnixTime(std::int64_t seconds, std::int64_t nanoseconds = 0);
    std::chrono::system_clock::time_point ToTimePoint() const;

    // The current local time, from the clock that SetClock installed (the system clock by default).
    static TDateTime Now();

    // Tokens: yyyy, yy, mm (minutes right after an hour token), m, dd, d, hh, h, nn, n, ss, s, zzz.
    // Text in double quotes and every other character is copied unchanged.
    std::string Format(std::string_view pattern) const;

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

private:
    double value_ = 0.0;
};

namespace Utils {

class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime Now() const = 0;
};

// Installs the clock behind TDateTime::Now; nullptr restores the system clock. Not owned.
void SetClock(const Clock* clock);

} // namespace Utils
