/*
 * Checks Utils rounding. RoundTo rounds halves toward positive infinity at a count of decimals
 * that may be negative, which rounds to tens or hundreds. It never gives negative zero and returns
 * huge values unchanged. Round equals RoundTo with zero decimals, and TruncateTo rounds toward
 * negative infinity.
 */
#include "utils/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct RoundCase {
    double x;
    int decimals;
    double expected;
};

// Lets gtest name a failing parameter by its value and decimals instead of dumping the struct's
// bytes.
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.x << " to " << c.decimals;
}

class RoundToCases : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToCases, RoundsHalvesUpwardsWithoutNegativeZero) {
    const auto& c = GetParam();
    const double result = Utils::RoundTo(c.x, c.decimals);
    EXPECT_DOUBLE_EQ(result, c.expected);
    // EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal, so only this check catches -0.001 or -0.4
    // rounding to negative zero.
    EXPECT_EQ(std::signbit(result), std::signbit(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundToCases,
                         ::testing::Values(RoundCase{0.125, 2, 0.13}, RoundCase{-0.125, 2, -0.12},
                                           RoundCase{2.5, 0, 3.0}, RoundCase{-2.5, 0, -2.0},
                                           RoundCase{1.005, 2, 1.0}, RoundCase{-0.001, 2, 0.0},
                                           RoundCase{-0.4, 0, 0.0}, RoundCase{1234.5, -2, 1200.0},
                                           RoundCase{1250.0, -2, 1300.0},
                                           RoundCase{45.123456789012, 9, 45.123456789},
                                           RoundCase{1e300, 9, 1e300}, RoundCase{-1e300, 20, -1e300}));

TEST(MathUtils, RoundIsRoundToWithoutDecimals) {
    // 0.49999999999999994 is the largest double below 0.5; adding 0.5 to it and flooring gives 1,
    // so it checks that Round does not work that way.
    for (const double x : {2.5, -2.5, -0.4, 0.49999999999999994, 7.0, -7.5})
        EXPECT_EQ(Utils::Round(x), Utils::RoundTo(x, 0)) << x;
    EXPECT_FALSE(std::signbit(Utils::Round(-0.2)));
}

TEST(MathUtils, TruncateToRoundsDown) {
    const RoundCase cases[] = {
        {1.29, 1, 1.2}, {-1.21, 1, -1.3}, {5.0, 0, 5.0}, {-0.0, 1, 0.0}, {1299.0, -2, 1200.0}};
    for (const auto& c : cases) {
        const double result = Utils::TruncateTo(c.x, c.decimals);
        EXPECT_DOUBLE_EQ(result, c.expected) << c.x << " to " << c.decimals;
        EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << c.x;
    }
}

} // namespace
