#include "survey/ProcessorP111.h"

#include "utils/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr size_t MinimumFields = 26;
constexpr size_t ReferenceEasting = 12; // field 13
constexpr size_t ReferenceNorthing = 13;
constexpr size_t FirstReceiverEasting = 28; // field 29
constexpr size_t ReceiverStride = 10;
constexpr int RestoredWidth = 9;

// An exact decimal number: the digits of its magnitude without leading zeros (none for zero), of which the
// last `scale` lie after the point. Differences taken in doubles and rounded to the printed decimals would
// add up their rounding along a record; exact differences restore every value as it was.
struct Decimal {
    bool negative = false;
    std::string digits;
    int scale = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

// A sign, digits and an optional point with more digits, read exactly however many digits there are.
std::optional<Decimal> ReadPlainDecimal(std::string_view text) {
    Decimal number;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    if (!AllDigits(whole) || !AllDigits(fraction))
        return std::nullopt;
    number.digits.append(whole).append(fraction);
    number.digits.erase(0, number.digits.find_first_not_of('0'));
    number.scale = static_cast<int>(fraction.size());
    number.negative = number.negative && !number.digits.empty();
    return number;
}

// Nothing for a field that holds no number (empty, blank or text).
std::optional<Decimal> ReadNumber(std::string_view field) {
    const std::string trimmed = Utils::Trim(field);
    if (std::optional<Decimal> exact = ReadPlainDecimal(trimmed))
        return exact;
    // Other texts that read as numbers ("1.5E3") count at their value.
    const double value = Utils::ToDouble(trimmed, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(value))
        return std::nullopt;
    char buffer[512];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc{})
        return std::nullopt;
    return ReadPlainDecimal(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

// The magnitude's digits with `scale` (at least the number's own) after the point; empty for zero.
std::string DigitsAt(const Decimal& number, int scale) {
    if (number.digits.empty())
        return {};
    return number.digits + std::string(static_cast<size_t>(scale - number.scale), '0');
}

bool MagnitudeLess(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string AddMagnitudes(const std::string& a, const std::string& b) {
    std::string sum;
    int carry = 0;
    for (size_t i = 0; i < a.size() || i < b.size() || carry != 0; ++i) {
        const int da = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
        const int db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        const int total = da + db + carry;
        sum.push_back(static_cast<char>('0' + total % 10));
        carry = total / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return sum;
}

// `a` is not smaller than `b`.
std::string SubtractMagnitudes(const std::string& a, const std::string& b) {
    std::string difference;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        int digit = a[a.size() - 1 - i] - '0' - db - borrow;
        borrow = digit < 0 ? 1 : 0;
        digit += borrow * 10;
        difference.push_back(static_cast<char>('0' + digit));
    }
    while (!difference.empty() && difference.back() == '0')
        difference.pop_back();
    std::reverse(difference.begin(), difference.end());
    return difference;
}

Decimal Add(const Decimal& a, const Decimal& b) {
    Decimal sum;
    sum.scale = std::max(a.scale, b.scale);
    const std::string x = DigitsAt(a, sum.scale);
    const std::string y = DigitsAt(b, sum.scale);
    if (a.negative == b.negative) {
        sum.digits = AddMagnitudes(x, y);
        sum.negative = a.negative;
    } else if (MagnitudeLess(x, y)) {
        sum.digits = SubtractMagnitudes(y, x);
        sum.negative = b.negative;
    } else {
        sum.digits = SubtractMagnitudes(x, y);
        sum.negative = a.negative;
    }
    sum.negative = sum.negative && !sum.digits.empty();
    return sum;
}

Decimal Negated(Decimal number) {
    number.negative = !number.negative && !number.digits.empty();
    return number;
}

// Fixed notation with at least `minimumDecimals` decimals, and more only where the value needs them.
std::string Format(const Decimal& number, int minimumDecimals) {
    // Trailing zeros after the point say nothing about the value (digits start with a nonzero one).
    std::string text = number.digits;
    int needed = text.empty() ? 0 : number.scale;
    while (needed > 0 && text.back() == '0') {
        text.pop_back();
        --needed;
    }
    const int decimals = std::max(minimumDecimals, needed);
    text.append(static_cast<size_t>(decimals - needed), '0');
    if (text.size() <= static_cast<size_t>(decimals))
        text.insert(0, static_cast<size_t>(decimals) + 1 - text.size(), '0');
    if (decimals > 0)
        text.insert(text.size() - static_cast<size_t>(decimals), 1, '.');
    return number.negative ? "-" + text : text;
}

// A field without a number is left as it is, and the chain passes over it; the same test on the same bytes
// makes the undecimator pass over it too.
void DecimateField(std::string& field, Decimal& previous, int decimals) {
    const std::optional<Decimal> value = ReadNumber(field);
    if (!value)
        return;
    field = Format(Add(*value, Negated(previous)), decimals);
    // The difference is exact, so this is also the value the undecimator restores.
    previous = *value;
}

void RestoreField(std::string& field, Decimal& previous, int decimals) {
    const std::optional<Decimal> difference = ReadNumber(field);
    if (!difference)
        return;
    previous = Add(previous, *difference);
    field = Utils::PadString(Format(previous, decimals), RestoredWidth, true);
}

using FieldRewrite = void (*)(std::string& field, Decimal& previous, int decimals);

// Eastings and northings form separate chains, so an empty easting does not stop its northing from being
// decimated. A record too short to hold receivers comes back unchanged.
std::string RewriteReceivers(const std::string& line, FieldRewrite rewrite) {
    std::vector<std::string> fields = Utils::SplitString(line, ',');
    if (fields.size() < MinimumFields)
        return line;
    const int decimals = std::max(1, Utils::CountDecimals(fields[ReferenceEasting]));
    Decimal previousEasting = ReadNumber(fields[ReferenceEasting]).value_or(Decimal{});
    Decimal previousNorthing = ReadNumber(fields[ReferenceNorthing]).value_or(Decimal{});
    for (size_t easting = FirstReceiverEasting; easting + 1 < fields.size(); easting += ReceiverStride) {
        rewrite(fields[easting], previousEasting, decimals);
        rewrite(fields[easting + 1], previousNorthing, decimals);
    }
    return Utils::JoinStrings(fields, ",");
}

} // namespace

namespace Domain {

void ProcessorP111Decimate::ProcessR(const std::string& line, bool /*previousLineWasR*/,
                                     App::StreamWriter& output) {
    output.WriteIndented(RewriteReceivers(line, DecimateField), 0);
}

void ProcessorP111UnDecimate::ProcessR(const std::string& line, bool /*previousLineWasR*/,
                                       App::StreamWriter& output) {
    output.WriteIndented(RewriteReceivers(line, RestoreField), 0);
}

} // namespace Domain
