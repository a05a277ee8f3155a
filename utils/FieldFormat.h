#pragma once

#include <string>

// The number fields of fixed-column survey records, as C's printf writes them but always with "." as the
// decimal separator, whatever the process locale. A field is never cut: a value too wide for it makes the
// text longer, as printf does.
namespace Utils {

// "%W.Df": the exact binary value rounded to D decimals (ties to even, as printf), right-aligned in W
// columns. A value that rounds to zero carries no minus sign (see FormatDouble).
std::string FormatFixed(double value, int width, int decimals);
// "%0W.Df": as FormatFixed, filled with zeros after the sign instead of blanks.
std::string FormatFixedZero(double value, int width, int decimals);
// "%Wd" and "%0Wd".
std::string FormatInt(long long value, int width);
std::string FormatIntZero(long long value, int width);
// "%+.De" (plusSign) or "%.De": one digit, D decimals and an exponent of at least two digits, "1.5e+00".
std::string FormatScientific(double value, int decimals, bool plusSign);

} // namespace Utils
