#include "utils/TDateTime.h"
#include "utils/Exception.h"

#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct EncodeCase {
    TDateTime::Parts parts;
    double days;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.parts.year << '-' << c.parts.month << '-' << c.parts.day << ' ' << c.parts.hour << ':'
        << c.parts.minute;
}

class TDateTimeEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(TDateTimeEncode, RoundTripsThroughDaysSinceTheEpoch) {
    const auto& c = GetParam();
    const auto value = TDateTime::TryEncode(c.parts);
    ASSERT_TRUE(value.has_value());
    EXPECT_NEAR(value->Value(), c.days, 1e-9);
    EXPECT_EQ(value->Decode(), c.parts);
}

INSTANTIATE_TEST_SUITE_P(Cases, TDateTimeEncode,
                         ::testing::Values(EncodeCase{{1899, 12, 30, 0, 0, 0, 0}, 0.0},
                                           EncodeCase{{1900, 1, 1, 12, 0, 0, 0}, 2.5},
                                           EncodeCase{{1899, 12, 29, 6, 0, 0, 0}, -1.25},
                                           EncodeCase{{2024, 2, 29, 18, 0, 0, 0}, 45351.75},
                                           EncodeCase{{1, 1, 1, 0, 0, 0, 0}, -693593.0},
                                           EncodeCase{{9999, 12, 31, 0, 0, 0, 0}, 2958465.0}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(TDateTime, RejectsDatesOutsideTheCalendar) {
    EXPECT_FALSE(TDateTime::TryEncode({2023, 2, 29}).has_value());
    EXPECT_FALSE(TDateTime::TryEncode({0, 1, 1}).has_value());
    EXPECT_FALSE(TDateTime::TryEncode({2023, 13, 1}).has_value());
    EXPECT_FALSE(TDateTime::TryEncode({2023, 1, 1, 24}).has_value());
    EXPECT_THROW(TDateTime::Encode(2023, 4, 31), App::Exception);
}

TEST(TDateTime, DecodeRoundsToTheMillisecondAndCarriesIntoTheNextDay) {
    const double almostMidnight = TDateTime::Encode(2023, 12, 31).Value() + (86'400'000 - 0.4) / 86'400'000.0;
    const TDateTime::Parts expected{2024, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(TDateTime(almostMidnight).Decode(), expected);
}

TEST(TDateTime, FormatsTheLogAndDatabasePatterns) {
    const TDateTime t = TDateTime::Encode(2024, 3, 7, 9, 5, 4, 45);
    EXPECT_EQ(t.Format("yyyy-mm-dd hh:nn:ss"), "2024-03-07 09:05:04");
    EXPECT_EQ(t.Format("yyyy-mm-dd hh:mm:ss.zzz"), "2024-03-07 09:05:04.045");
    EXPECT_EQ(t.Format("d/m/yy h\"h\"n"), "7/3/24 9h5");
}

TEST(TDateTime, LocalTimePointRoundTrip) {
    const TDateTime t = TDateTime::Encode(2022, 7, 1, 13, 14, 15, 160);
    EXPECT_EQ(TDateTime::FromTimePoint(t.ToTimePoint()).Decode(), t.Decode());
}

TEST(TDateTime, UnixTimesBeyondTheCalendarAreClamped) {
    const TDateTime first = TDateTime::Encode(1, 1, 1);
    const TDateTime last = TDateTime::Encode(9999, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(TDateTime::FromUnixTime(INT64_MAX), last);
    EXPECT_EQ(TDateTime::FromUnixTime(253'402'300'799 + 10 * 86'400), last);
    EXPECT_EQ(TDateTime::FromUnixTime(INT64_MIN), first);
    EXPECT_EQ(TDateTime::FromUnixTime(-62'135'596'800 - 10 * 86'400), first);
    // Nanoseconds beyond a second carry into the seconds, negative ones borrow from them.
    EXPECT_EQ(TDateTime::FromUnixTime(100, 1'500'000'000), TDateTime::FromUnixTime(101, 500'000'000));
    EXPECT_EQ(TDateTime::FromUnixTime(100, -250'000'000), TDateTime::FromUnixTime(99, 750'000'000));
}

TEST(TDateTime, NowComesFromTheInstalledClock) {
    const TDateTime fixed = TDateTime::Encode(2020, 5, 6, 7, 8, 9);
    {
        TestSupport::TestClock clock(fixed);
        EXPECT_EQ(TDateTime::Now(), fixed);
        clock.Set(TDateTime(fixed.Value() + 1));
        EXPECT_EQ(TDateTime::Now().Decode().day, 7);
    }
    EXPECT_GT(TDateTime::Now().Decode().year, 2020);
}

TEST(TDateTime, DaysInMonthCountsLeapYears) {
    EXPECT_EQ(TDateTime::DaysInMonth(2024, 2), 29);
    EXPECT_EQ(TDateTime::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(TDateTime::DaysInMonth(2000, 2), 29);
    EXPECT_EQ(TDateTime::DaysInMonth(2023, 13), 0);
}

} // namespace
