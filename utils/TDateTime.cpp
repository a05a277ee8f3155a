#include "utils/TDateTime.h"

#include "utils/Exception.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

namespace {

using namespace std::chrono;

constexpr long long MsPerDay = 86'400'000;
constexpr sys_days Epoch = sys_days{year{1899} / December / 30};

std::atomic<const Utils::Clock*> installedClock{nullptr};

bool ValidParts(const TDateTime::Parts& p) {
    return p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
           p.day <= TDateTime::DaysInMonth(p.year, p.month) && p.hour >= 0 && p.hour < 24 && p.minute >= 0 &&
           p.minute < 60 && p.second >= 0 && p.second < 60 && p.millisecond >= 0 && p.millisecond < 1000;
}

void AppendNumber(std::string& out, int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(width - digits.size(), '0');
    out += digits;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

size_t CountRun(std::string_view s, size_t pos) {
    size_t n = 1;
    while (pos + n < s.size() && Lower(s[pos + n]) == Lower(s[pos]))
        ++n;
    return n;
}

} // namespace

std::optional<TDateTime> TDateTime::TryEncode(const Parts& p) {
    if (!ValidParts(p))
        return std::nullopt;
    const auto ymd = year{p.year} / month{static_cast<unsigned>(p.month)} / day{static_cast<unsigned>(p.day)};
    const double days = static_cast<double>((sys_days{ymd} - Epoch).count());
    const double time = (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / MsPerDay;
    // Before the epoch the whole days are negative and the time of day still counts forward.
    return TDateTime(days < 0 ? days - time : days + time);
}

TDateTime TDateTime::Encode(int y, int m, int d, int h, int n, int s, int ms) {
    if (auto value = TryEncode({y, m, d, h, n, s, ms}))
        return *value;
    throw App::Exception("Invalid date or time");
}

TDateTime::Parts TDateTime::Decode() const {
    long long wholeDays = static_cast<long long>(std::trunc(value_));
    long long ms = std::llround(std::fabs(value_ - static_cast<double>(wholeDays)) * MsPerDay);
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        wholeDays += value_ < 0 ? -1 : 1;
    }
    const year_month_day ymd{Epoch + days{wholeDays}};
    Parts p;
    p.year = static_cast<int>(ymd.year());
    p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    p.hour = static_cast<int>(ms / 3'600'000);
    p.minute = static_cast<int>(ms / 60'000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

TDateTime TDateTime::FromTimePoint(system_clock::time_point tp) {
    const auto secs = floor<seconds>(tp);
    return FromUnixTime(secs.time_since_epoch().count(), duration_cast<nanoseconds>(tp - secs).count());
}

TDateTime TDateTime::FromUnixTime(std::int64_t secs, std::int64_t nanos) {
    // A day beyond either end of the calendar in UTC is beyond it in every time zone as well.
    constexpr std::int64_t Earliest = -62'135'596'800 - 86'400; // 0001-01-01 00:00:00 UTC, less a day
    constexpr std::int64_t Latest = 253'402'300'799 + 86'400;   // 9999-12-31 23:59:59 UTC, plus a day
    static const TDateTime First = Encode(1, 1, 1);
    static const TDateTime Last = Encode(9999, 12, 31, 23, 59, 59, 999);
    secs += nanos / 1'000'000'000;
    nanos %= 1'000'000'000;
    if (nanos < 0) {
        --secs;
        nanos += 1'000'000'000;
    }
    const std::time_t t = static_cast<std::time_t>(std::clamp(secs, Earliest, Latest));
    std::tm local{};
    if (!localtime_r(&t, &local))
        return secs < 0 ? First : Last;
    const long long year = local.tm_year + 1900LL;
    if (year < 1)
        return First;
    if (year > 9999)
        return Last;
    return Encode(static_cast<int>(year), local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  std::min(local.tm_sec, 59), static_cast<int>(nanos / 1'000'000));
}

system_clock::time_point TDateTime::ToTimePoint() const {
    const Parts p = Decode();
    std::tm local{};
    local.tm_year = p.year - 1900;
    local.tm_mon = p.month - 1;
    local.tm_mday = p.day;
    local.tm_hour = p.hour;
    local.tm_min = p.minute;
    local.tm_sec = p.second;
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    return system_clock::from_time_t(t) + milliseconds{p.millisecond};
}

TDateTime TDateTime::Now() {
    if (const Utils::Clock* clock = installedClock.load())
        return clock->Now();
    return FromTimePoint(system_clock::now());
}

std::string TDateTime::Format(std::string_view pattern) const {
    const Parts p = Decode();
    std::string out;
    bool afterHour = false;
    for (size_t i = 0; i < pattern.size();) {
        const char c = Lower(pattern[i]);
        if (pattern[i] == '"') {
            const size_t close = pattern.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const size_t run = CountRun(pattern, i);
        const int width = run >= 2 ? 2 : 1;
        switch (c) {
        case 'y':
            if (run >= 3)
                AppendNumber(out, p.year, 4);
            else
                AppendNumber(out, p.year % 100, 2);
            break;
        case 'm':
            AppendNumber(out, afterHour ? p.minute : p.month, width);
            afterHour = false;
            break;
        case 'd':
            AppendNumber(out, p.day, width);
            break;
        case 'h':
            AppendNumber(out, p.hour, width);
            afterHour = true;
            break;
        case 'n':
            AppendNumber(out, p.minute, width);
            afterHour = false;
            break;
        case 's':
            AppendNumber(out, p.second, width);
            break;
        case 'z':
            AppendNumber(out, p.millisecond, run >= 3 ? 3 : 1);
            break;
        default:
            out.append(pattern.substr(i, run));
            break;
        }
        i += run;
    }
    return out;
}

bool TDateTime::IsLeapYear(int y) {
    return year{y}.is_leap();
}

int TDateTime::DaysInMonth(int y, int m) {
    if (m < 1 || m > 12)
        return 0;
    return static_cast<int>(static_cast<unsigned>((year{y} / month{static_cast<unsigned>(m)} / last).day()));
}

void Utils::SetClock(const Clock* clock) {
    installedClock.store(clock);
}
