#include "utils/AngularUtils.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

struct Dms {
    int degrees;
    int minutes;
    double seconds;
};

TEST(AngularUtils, HemisphereLetter) {
    struct Case {
        double value;
        int axis;
        char expected;
    };
    const Case cases[] = {{0.0, 0, 'N'},  {-1.0, 0, 'S'}, {1.0, 1, 'E'}, {-1.0, 1, 'W'},
                          {-0.0, 1, 'E'}, {-0.0, 0, 'N'}, {5.0, 2, ' '}, {-5.0, -1, ' '}};
    for (const auto& c : cases)
        EXPECT_EQ(Utils::HemisphereLetter(c.value, c.axis), c.expected) << c.value << " axis " << c.axis;
}

TEST(AngularUtils, DegreesToDmsSplitsTheAbsoluteValueAndReportsTheSign) {
    struct Case {
        double value;
        Dms expected;
        int sign;
    };
    const Case cases[] = {{-3.5, {3, 30, 0.0}, -1},
                          {0.5 / 3600.0, {0, 0, 0.5}, 1},
                          {12.0 + 34.0 / 60 + 56.789 / 3600, {12, 34, 56.789}, 1},
                          {10.35, {10, 21, 0.0}, 1},
                          // The fraction rounds to a whole degree: the minutes reach 60 for NormaliseDms.
                          {-10.999999999, {10, 60, 0.0}, -1}};
    for (const auto& c : cases) {
        Dms dms{};
        int sign = 0;
        Utils::DegreesToDms(c.value, dms.degrees, dms.minutes, dms.seconds, &sign);
        EXPECT_EQ(dms.degrees, c.expected.degrees) << c.value;
        EXPECT_EQ(dms.minutes, c.expected.minutes) << c.value;
        // The fraction of a degree is kept to 8 decimals: 0.000036 seconds.
        EXPECT_NEAR(dms.seconds, c.expected.seconds, 2e-5) << c.value;
        EXPECT_EQ(sign, c.sign) << c.value;
    }
}

TEST(AngularUtils, DegreesToDmsThenNormaliseDmsNeverShowsSixty) {
    Dms dms{};
    Utils::DegreesToDms(10.999999999, dms.degrees, dms.minutes, dms.seconds);
    Utils::NormaliseDms(dms.degrees, dms.minutes, dms.seconds, 3);
    EXPECT_EQ(dms.degrees, 11);
    EXPECT_EQ(dms.minutes, 0);
    EXPECT_DOUBLE_EQ(dms.seconds, 0.0);
}

TEST(AngularUtils, NormaliseDmsRoundsTheSecondsAndCarries) {
    struct Case {
        Dms in;
        int decimals;
        Dms expected;
    };
    const Case cases[] = {{{10, 59, 59.996}, 2, {11, 0, 0.0}},
                          {{10, 59, 59.994}, 2, {10, 59, 59.99}},
                          {{10, 20, 59.5}, 0, {10, 21, 0.0}},
                          {{3, 60, 0.0}, 0, {4, 0, 0.0}},
                          {{3, 12, 7.25}, 1, {3, 12, 7.3}}};
    for (const auto& c : cases) {
        Dms dms = c.in;
        Utils::NormaliseDms(dms.degrees, dms.minutes, dms.seconds, c.decimals);
        EXPECT_EQ(dms.degrees, c.expected.degrees) << c.in.seconds;
        EXPECT_EQ(dms.minutes, c.expected.minutes) << c.in.seconds;
        EXPECT_DOUBLE_EQ(dms.seconds, c.expected.seconds) << c.in.seconds;
    }
}

TEST(AngularUtils, RadiansToDms) {
    struct Case {
        double radians;
        int axis;
        Dms expected;
        char letter;
    };
    const double toRadians = std::numbers::pi / 180.0;
    const Case cases[] = {{std::numbers::pi / 4, 0, {45, 0, 0.0}, 'N'},
                          {-std::numbers::pi / 4, 1, {45, 0, 0.0}, 'W'},
                          {-(12.0 + 34.0 / 60 + 56.789 / 3600) * toRadians, 0, {12, 34, 56.789}, 'S'},
                          {(179.0 + 59.0 / 60 + 30.0 / 3600) * toRadians, 1, {179, 59, 30.0}, 'E'}};
    for (const auto& c : cases) {
        Dms dms{};
        char letter = '?';
        Utils::RadiansToDms(c.radians, c.axis, dms.degrees, dms.minutes, dms.seconds, letter);
        EXPECT_EQ(dms.degrees, c.expected.degrees) << c.radians;
        EXPECT_EQ(dms.minutes, c.expected.minutes) << c.radians;
        EXPECT_NEAR(dms.seconds, c.expected.seconds, 1e-3) << c.radians;
        EXPECT_EQ(letter, c.letter) << c.radians;
    }
}

TEST(AngularUtils, AbsentValuesStayWithinTheIntRange) {
    // -999999999.9 radians, an absent value, is far beyond the degrees an int can hold.
    Dms dms{};
    char letter = '?';
    Utils::RadiansToDms(-999999999.9, 0, dms.degrees, dms.minutes, dms.seconds, letter);
    EXPECT_EQ(letter, 'S');
    EXPECT_GE(dms.minutes, 0);
}

} // namespace
