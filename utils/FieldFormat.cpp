#include "utils/FieldFormat.h"

#include "utils/StringUtils.h"

#include <charconv>
#include <limits>

namespace {

// Zeros go between the sign and the digits: "%06.2f" of -1.5 is "-01.50".
std::string ZeroFilled(std::string text, int width) {
    if (static_cast<int>(text.size()) >= width)
        return text;
    const size_t digits = !text.empty() && (text.front() == '-' || text.front() == '+') ? 1 : 0;
    text.insert(digits, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

} // namespace

namespace Utils {

std::string FormatFixed(double value, int width, int decimals) {
    return PadString(FormatDouble(value, decimals), width, true);
}

std::string FormatFixedZero(double value, int width, int decimals) {
    return ZeroFilled(FormatDouble(value, decimals), width);
}

std::string FormatInt(long long value, int width) {
    return PadString(std::to_string(value), width, true);
}

std::string FormatIntZero(long long value, int width) {
    return ZeroFilled(std::to_string(value), width);
}

std::string FormatScientific(double value, int decimals, bool plusSign) {
    char buffer[std::numeric_limits<double>::max_exponent10 + 64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                   decimals < 0 ? 0 : decimals)
                         .ptr;
    std::string text(buffer, end);
    if (plusSign && !text.empty() && text.front() != '-')
        text.insert(text.begin(), '+');
    return text;
}

} // namespace Utils
