#include "survey/Px11Variant.h"

#include "utils/MathUtils.h"
#include "utils/StringUtils.h"
#include "utils/TDateTime.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace Domain::Px11 {

namespace {

constexpr double SecondsLimit = 59.999999;
constexpr double SecondsPerDay = 86'400.0;
constexpr int MicrosecondDigits = 6;

using Utils::IsDigit;

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// Reads the parts of a time or an angle from the front of a text. Every read fails, and reading stops,
// when the text there does not hold what is asked for.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text(text) {}

    bool AtEnd() const { return pos >= text.size(); }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(text[pos]))
            ++pos;
    }
    // Any one character.
    bool Character(char& c) {
        if (AtEnd())
            return false;
        c = text[pos++];
        return true;
    }
    bool Separator() {
        char c = 0;
        return Character(c);
    }
    bool NonDigitSeparator() {
        if (AtEnd() || IsDigit(text[pos]))
            return false;
        ++pos;
        return true;
    }
    // minCount to maxCount digits, no sign.
    bool Digits(int& value, size_t minCount, size_t maxCount, size_t* count = nullptr) {
        size_t end = pos;
        while (end < text.size() && end - pos < maxCount && IsDigit(text[end]))
            ++end;
        if (end - pos < minCount)
            return false;
        if (count)
            *count = end - pos;
        return Convert(text.substr(pos, end - pos), value, end);
    }
    // Digits, or with `signed` an optional sign and digits; `negative` tells a minus sign (also before 0).
    bool Integer(int& value, bool signAllowed, bool* negative = nullptr) {
        size_t start = pos;
        bool minus = false;
        if (signAllowed && start < text.size() && (text[start] == '-' || text[start] == '+')) {
            minus = text[start] == '-';
            ++start;
        }
        size_t end = start;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        if (end == start || !Convert(text.substr(start, end - start), value, end))
            return false;
        if (minus)
            value = -value;
        if (negative)
            *negative = minus;
        return true;
    }
    // Digits with an optional fraction after a ".", no sign and no exponent.
    bool Seconds(double& value) {
        if (AtEnd() || !IsDigit(text[pos]))
            return false;
        const auto [end, error] =
            std::from_chars(text.data() + pos, text.data() + text.size(), value, std::chars_format::fixed);
        if (error != std::errc{})
            return false;
        pos = static_cast<size_t>(end - text.data());
        return true;
    }
    // An optional sign, then a decimal number (a fraction and an exponent allowed).
    bool Decimal(double& value, bool* negative = nullptr) {
        size_t start = pos;
        bool minus = false;
        if (start < text.size() && (text[start] == '-' || text[start] == '+')) {
            minus = text[start] == '-';
            ++start;
        }
        if (start >= text.size() || !(IsDigit(text[start]) || text[start] == '.'))
            return false;
        const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
        if (error != std::errc{})
            return false;
        pos = static_cast<size_t>(end - text.data());
        if (minus)
            value = -value;
        if (negative)
            *negative = minus;
        return true;
    }

private:
    bool Convert(std::string_view digits, int& value, size_t end) {
        const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc{} || last != digits.data() + digits.size())
            return false;
        pos = end;
        return true;
    }

    std::string_view text;
    size_t pos = 0;
};

// The seconds of a time rounded half-up to microseconds; what the rounding lifts to a full minute stays in
// the last microsecond of the minute.
struct SplitSeconds {
    int whole = 0;
    int micro = 0;
};

SplitSeconds Split(double seconds) {
    const double rounded = std::min(Utils::RoundTo(seconds, MicrosecondDigits), SecondsLimit);
    SplitSeconds split;
    split.whole = static_cast<int>(std::floor(rounded));
    split.micro = static_cast<int>(Utils::RoundTo((rounded - split.whole) * 1'000'000.0, MicrosecondDigits));
    return split;
}

double TimeOfDay(int hour, int minute, int second) {
    return ((hour * 60.0 + minute) * 60.0 + second) / SecondsPerDay;
}

bool ValidTime(int hour, int minute, int second) {
    return InRange(hour, 0, 23) && InRange(minute, 0, 59) && InRange(second, 0, 59);
}

// Parts of an angle in the order a type writes them.
struct AngleLayout {
    bool leadingHemisphere = false;
    bool trailingHemisphere = false;
    int parts = 1; // degrees; then minutes; then seconds
};

AngleLayout LayoutOf(int dataType) {
    switch (dataType) {
    case DegreeHemisphereType:
        return {false, true, 1};
    case DegreeMinuteType:
        return {false, false, 2};
    case DegreeMinuteHemisphereType:
        return {false, true, 2};
    case DegreeMinuteSecondType:
        return {false, false, 3};
    case DegreeMinuteSecondHemisphereType:
        return {false, true, 3};
    case HemisphereDegreeType:
        return {true, false, 1};
    case HemisphereDegreeMinuteType:
        return {true, false, 2};
    default:
        return {true, false, 3};
    }
}

// Degrees, minutes and seconds as one value. The sign of the degrees holds for the whole angle, so that
// "-45 30" is 45.5 degrees below zero.
std::optional<double> ReadDegrees(Cursor& cursor, int parts) {
    cursor.SkipSpace();
    if (parts == 1) {
        double degrees = 0.0;
        return cursor.Decimal(degrees) ? std::optional<double>(degrees) : std::nullopt;
    }
    int degrees = 0;
    bool negative = false;
    if (!cursor.Integer(degrees, true, &negative))
        return std::nullopt;
    double minutes = 0.0;
    double seconds = 0.0;
    cursor.SkipSpace();
    if (parts == 2) {
        if (!cursor.Decimal(minutes))
            return std::nullopt;
    } else {
        int wholeMinutes = 0;
        if (!cursor.Integer(wholeMinutes, true))
            return std::nullopt;
        minutes = wholeMinutes;
        cursor.SkipSpace();
        if (!cursor.Decimal(seconds))
            return std::nullopt;
    }
    const double magnitude = std::abs(static_cast<double>(degrees)) + minutes / 60.0 + seconds / 3600.0;
    return negative ? -magnitude : magnitude;
}

bool ReadHemisphere(Cursor& cursor, char& letter) {
    cursor.SkipSpace();
    return cursor.Character(letter);
}

} // namespace

Variant::Variant(std::string fieldText, int type) : text(std::move(fieldText)), dataType(type) {
    Parse();
}

void Variant::Parse() {
    value = NullValue;
    microseconds = 0;
    timeSet = false;
    axis = 0;
    converted = false;
    switch (dataType) {
    case IntegerType: {
        const int number = Utils::ToInt(text, 0);
        converted = number == Utils::ToInt(text, 1);
        value = converted ? number : NullIntegerValue;
        break;
    }
    case FloatType:
    case EngineeringFloatType:
    case UnnamedFloatType:
    case SexagesimalDMType:
    case SexagesimalDMSType:
    case SexagesimalDMSSType: {
        const double number = Utils::ToDouble(text, std::numeric_limits<double>::quiet_NaN());
        converted = !std::isnan(number);
        value = converted ? number : (dataType == EngineeringFloatType ? 0.0 : NullValue);
        break;
    }
    case BooleanType:
        converted = true;
        value = text == "1" ? 1.0 : 0.0;
        if (value == 0.0)
            text.assign(1, '0'); // not = "0", which GCC 12 warns of falsely
        break;
    case RelativeTimeType:
        ParseRelativeTime();
        break;
    case DateTimeType:
        ParseDateTime();
        break;
    case JulianDateTimeType:
        ParseJulianDateTime();
        break;
    case DegreeHemisphereType:
    case DegreeMinuteType:
    case DegreeMinuteHemisphereType:
    case DegreeMinuteSecondType:
    case DegreeMinuteSecondHemisphereType:
    case HemisphereDegreeType:
    case HemisphereDegreeMinuteType:
    case HemisphereDegreeMinuteSecondType:
        ParseAngle();
        break;
    default:
        break; // no number: none, text and unknown codes
    }
}

void Variant::SetTime(double days, int micro) {
    value = days;
    microseconds = micro;
    timeSet = true;
    converted = true;
}

// Days, hours, minutes and seconds, each after one separator character of any kind ("2:12:30:15.5").
void Variant::ParseRelativeTime() {
    const std::string trimmed = Utils::Trim(text);
    Cursor cursor(trimmed);
    int days = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    if (!(cursor.Integer(days, true) && cursor.Separator() && cursor.Integer(hour, false) &&
          cursor.Separator() && cursor.Integer(minute, false) && cursor.Separator() &&
          cursor.Seconds(seconds)))
        return;
    if (seconds >= 60.0)
        return;
    const SplitSeconds split = Split(seconds);
    if (!ValidTime(hour, minute, split.whole))
        return;
    SetTime(days + TimeOfDay(hour, minute, split.whole), split.micro);
}

// Year, month, day, hour, minute and seconds, each after one separator character of any kind
// ("2013:04:30:12:34:56.789", "2013-04-30T12:34:56.5").
void Variant::ParseDateTime() {
    const std::string trimmed = Utils::Trim(text);
    Cursor cursor(trimmed);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    if (!(cursor.Integer(year, false) && cursor.Separator() && cursor.Integer(month, false) &&
          cursor.Separator() && cursor.Integer(day, false) && cursor.Separator() &&
          cursor.Integer(hour, false) && cursor.Separator() && cursor.Integer(minute, false) &&
          cursor.Separator() && cursor.Seconds(seconds)))
        return;
    if (seconds >= 60.0)
        return;
    const SplitSeconds split = Split(seconds);
    if (!InRange(year, 1, 9999) || !InRange(month, 1, 12) || !InRange(day, 1, 31) ||
        !ValidTime(hour, minute, split.whole))
        return;
    if (const std::optional<TDateTime> date =
            TDateTime::TryEncode({year, month, day, hour, minute, split.whole}))
        SetTime(date->Value(), split.micro);
}

// Exactly "YYYY", day of year, hour, minute, second and 1 to 6 fraction digits, separated by single
// non-digits and nothing after ("2013:120:12:34:56.5").
void Variant::ParseJulianDateTime() {
    const std::string trimmed = Utils::Trim(text);
    Cursor cursor(trimmed);
    int year = 0, dayOfYear = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    size_t fractionDigits = 0;
    if (!(cursor.Digits(year, 4, 4) && cursor.NonDigitSeparator() && cursor.Digits(dayOfYear, 1, 3) &&
          cursor.NonDigitSeparator() && cursor.Digits(hour, 1, 2) && cursor.NonDigitSeparator() &&
          cursor.Digits(minute, 1, 2) && cursor.NonDigitSeparator() && cursor.Digits(second, 1, 2) &&
          cursor.NonDigitSeparator() && cursor.Digits(fraction, 1, MicrosecondDigits, &fractionDigits) &&
          cursor.AtEnd()))
        return;
    if (!InRange(year, 1, 9999) || !InRange(dayOfYear, 1, 366) || !ValidTime(hour, minute, second))
        return;
    const std::optional<TDateTime> newYear = TDateTime::TryEncode({year, 1, 1});
    const std::optional<TDateTime> lastDay = TDateTime::TryEncode({9999, 12, 31});
    const double day = newYear->Value() + dayOfYear - 1;
    if (day > lastDay->Value())
        return; // past the end of the calendar
    int scale = 1;
    for (size_t digits = fractionDigits; digits < MicrosecondDigits; ++digits)
        scale *= 10;
    SetTime(day + TimeOfDay(hour, minute, second), fraction * scale);
}

void Variant::ParseAngle() {
    const std::string trimmed = Utils::Trim(text);
    Cursor cursor(trimmed);
    const AngleLayout layout = LayoutOf(dataType);
    char letter = 0;
    if (layout.leadingHemisphere && !ReadHemisphere(cursor, letter))
        return;
    const std::optional<double> degrees = ReadDegrees(cursor, layout.parts);
    if (!degrees)
        return;
    if (layout.trailingHemisphere && !ReadHemisphere(cursor, letter))
        return;
    if (!layout.leadingHemisphere && !layout.trailingHemisphere) {
        value = *degrees;
        converted = true;
        return;
    }
    switch (letter) {
    case 'N':
    case 'S':
        axis = 1;
        break;
    case 'E':
    case 'W':
        axis = 2;
        break;
    default:
        return;
    }
    value = (letter == 'S' || letter == 'W' ? -*degrees : *degrees) + 0.0;
    converted = true;
}

} // namespace Domain::Px11
