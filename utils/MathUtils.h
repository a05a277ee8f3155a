#pragma once

// Decimal rounding that gives the same result on every machine: plain double arithmetic, halves upwards.
namespace Utils {

// Rounds to `decimals` places (0 or negative allowed), halves towards plus infinity: 2.5 gives 3, -2.5
// gives -2. x × 10^decimals is taken as a double first, so 1.005 to two places gives 1.0. Never returns -0.
double RoundTo(double x, int decimals);
// RoundTo with no decimals.
double Round(double x);
// x × 10^decimals rounded down (towards minus infinity), divided back: -1.21 to one place gives -1.3.
double TruncateTo(double x, int decimals);

} // namespace Utils
