#include "utils/FieldFormat.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Expected texts are what Python's printf-style operator gives for the same pattern (C's printf in the "C"
// locale), apart from zero, which never carries a minus sign here.
struct FieldCase {
    const char* pattern;
    std::function<std::string()> format;
    const char* expected;
};

const FieldCase Cases[] = {
    // Exact binary ties round to even, as printf does; RoundTo is the callers' tool for halves upwards.
    {"%6.2f of 0.125", [] { return Utils::FormatFixed(0.125, 6, 2); }, "  0.12"},
    {"%.2f of 0.375", [] { return Utils::FormatFixed(0.375, 0, 2); }, "0.38"},
    {"%3.0f of 2.5", [] { return Utils::FormatFixed(2.5, 3, 0); }, "  2"},
    {"%3.0f of 3.5", [] { return Utils::FormatFixed(3.5, 3, 0); }, "  4"},
    {"%6.1f of 0.25", [] { return Utils::FormatFixed(0.25, 6, 1); }, "   0.2"},
    {"%6.1f of -0.75", [] { return Utils::FormatFixed(-0.75, 6, 1); }, "  -0.8"},
    {"%6.3f of -0.0001", [] { return Utils::FormatFixed(-0.0001, 6, 3); }, " 0.000"},
    {"%12.3f too wide", [] { return Utils::FormatFixed(123456789012.5, 12, 3); }, "123456789012.500"},
    {"%06.3f of 5.5", [] { return Utils::FormatFixedZero(5.5, 6, 3); }, "05.500"},
    {"%06.2f of -1.5", [] { return Utils::FormatFixedZero(-1.5, 6, 2); }, "-01.50"},
    {"%03d of 7", [] { return Utils::FormatIntZero(7, 3); }, "007"},
    {"%03d of -7", [] { return Utils::FormatIntZero(-7, 3); }, "-07"},
    {"%3d of -7", [] { return Utils::FormatInt(-7, 3); }, " -7"},
    {"%+e of 1.5", [] { return Utils::FormatScientific(1.5, 6, true); }, "+1.500000e+00"},
    {"%+e of -0.000123456789", [] { return Utils::FormatScientific(-0.000123456789, 6, true); },
     "-1.234568e-04"},
    {"%+e of 0", [] { return Utils::FormatScientific(0.0, 6, true); }, "+0.000000e+00"},
    {"%+e of 1e-300", [] { return Utils::FormatScientific(1e-300, 6, true); }, "+1.000000e-300"},
};

TEST(FieldFormatTest, PrintsAsPrintfDoesInTheCLocaleWhateverTheProcessLocale) {
    for (const FieldCase& c : Cases)
        EXPECT_EQ(c.format(), c.expected) << c.pattern;
    const TestSupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no locale with a comma decimal separator is installed";
    for (const FieldCase& c : Cases)
        EXPECT_EQ(c.format(), c.expected) << c.pattern << " (comma locale)";
}

} // namespace
