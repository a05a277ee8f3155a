#include "survey/Tenths.h"

#include "utils/StringUtils.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace Domain {

namespace {

using Utils::IsDigit;

enum class Plain { Read, NotANumber, HasExponent };

// Digits with an optional "." and more digits: the form every column of a survey record has. Exact, unlike a
// detour through a double.
Plain ReadPlain(std::string_view body, int64_t& magnitude) {
    size_t pos = 0;
    int64_t whole = 0;
    for (; pos < body.size() && IsDigit(body[pos]); ++pos) {
        whole = whole * 10 + (body[pos] - '0');
        if (whole >= MaxTenths / 10)
            return Plain::NotANumber;
    }
    size_t digits = pos;
    int tenth = 0;
    bool roundUp = false;
    if (pos < body.size() && body[pos] == '.') {
        const size_t first = ++pos;
        for (; pos < body.size() && IsDigit(body[pos]); ++pos) {
            if (pos == first)
                tenth = body[pos] - '0';
            else if (pos == first + 1)
                roundUp = body[pos] >= '5';
        }
        digits += pos - first;
    }
    if (digits == 0)
        return Plain::NotANumber;
    if (pos < body.size())
        return body[pos] == 'e' || body[pos] == 'E' ? Plain::HasExponent : Plain::NotANumber;
    magnitude = whole * 10 + tenth + (roundUp ? 1 : 0);
    return magnitude < MaxTenths ? Plain::Read : Plain::NotANumber;
}

} // namespace

// Without the general reader's detours: millions of values pass here.
bool ParseWrittenTenths(std::string_view text, int64_t& tenths) {
    const bool negative = !text.empty() && text.front() == '-';
    const size_t start = negative ? 1 : 0;
    const size_t point = text.size() - 2;
    constexpr size_t MaxDigits = 15;
    if (text.size() < start + 3 || text.size() > start + MaxDigits + 2 || text[point] != '.' ||
        !IsDigit(text.back()))
        return false;
    int64_t whole = 0;
    for (size_t i = start; i < point; ++i) {
        if (!IsDigit(text[i]))
            return false;
        whole = whole * 10 + (text[i] - '0');
    }
    const int64_t magnitude = whole * 10 + (text.back() - '0');
    tenths = negative ? -magnitude : magnitude;
    return true;
}

bool ParseTenths(std::string_view text, int64_t& tenths) {
    if (ParseWrittenTenths(text, tenths))
        return true;
    const std::string_view number = Utils::TrimView(text);
    std::string_view body = number;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    int64_t magnitude = 0;
    switch (ReadPlain(body, magnitude)) {
    case Plain::Read:
        tenths = negative ? -magnitude : magnitude;
        return true;
    case Plain::HasExponent: {
        const double value = Utils::ToDouble(number, NAN);
        if (std::isnan(value) || !(std::fabs(value) * 10.0 < static_cast<double>(MaxTenths)))
            return false;
        tenths = RoundToTenths(value);
        return true;
    }
    case Plain::NotANumber:
        break;
    }
    return false;
}

char* AppendTenths(char* out, int64_t tenths) {
    const uint64_t magnitude = tenths < 0 ? uint64_t{0} - static_cast<uint64_t>(tenths) : tenths;
    if (tenths < 0)
        *out++ = '-';
    // 20 digits at most, the point and the tenth: 23 bytes with the sign.
    out = std::to_chars(out, out + 21, magnitude / 10).ptr;
    *out++ = '.';
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
}

void AppendTenths(std::string& out, int64_t tenths) {
    char buffer[24];
    out.append(buffer, AppendTenths(buffer, tenths));
}

int64_t RoundToTenths(double value) {
    const double scaled = std::round(value * 10.0);
    if (!(scaled < static_cast<double>(MaxTenths)))
        return std::isnan(scaled) ? 0 : MaxTenths;
    if (!(scaled > -static_cast<double>(MaxTenths)))
        return -MaxTenths;
    return static_cast<int64_t>(scaled);
}

} // namespace Domain
