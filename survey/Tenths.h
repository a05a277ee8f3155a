#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Survey coordinates and depths carry one decimal. Holding them as whole tenths makes the differences of the
// decimator and the sums of the undecimator exact, however long a chain of receivers runs: in doubles both
// would gather rounding errors.
namespace Domain {

// Values of this magnitude or more are not survey coordinates; they count as unreadable.
inline constexpr int64_t MaxTenths = 1'000'000'000'000'000;

// Reads a number in the form Utils::ToDouble accepts (blanks around it, a sign, digits with an optional "."
// and an optional exponent), rounded to tenths with halves away from zero. False, with `tenths` unchanged,
// when the text holds no such number or its magnitude reaches MaxTenths.
bool ParseTenths(std::string_view text, int64_t& tenths);

// Reads only the form the decimator writes: a "-" below zero, digits, "." and one digit. Values in any other
// form (more decimals, blanks, an exponent) would be rounded or changed on their way back into a record.
bool ParseWrittenTenths(std::string_view text, int64_t& tenths);

// Appends the value with one decimal and a "-" only when it is below zero ("%0.1f" without "-0.0").
void AppendTenths(std::string& out, int64_t tenths);
// The same into a buffer of at least 24 bytes; returns the end of the text.
char* AppendTenths(char* out, int64_t tenths);

// The value as a double: the double nearest to it, which prints back as the same tenths.
inline double TenthsToDouble(int64_t tenths) {
    return static_cast<double>(tenths) / 10.0;
}

// The nearest whole number of tenths, halves away from zero; values beyond MaxTenths are clamped.
int64_t RoundToTenths(double value);

} // namespace Domain
