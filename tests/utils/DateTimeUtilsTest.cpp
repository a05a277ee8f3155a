#include "utils/DateTimeUtils.h"

#include "utils/Exception.h"
#include "utils/TDateTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

TEST(DateTimeUtils, DayOfYearToMonthDay) {
    struct Case {
        int year;
        int dayOfYear;
        int month;
        int day;
    };
    const Case cases[] = {{2024, 60, 2, 29}, {2023, 60, 3, 1},    {2023, 366, 1, 1},   {2023, 1, 1, 1},
                          {2023, 0, 12, 31}, {2023, 365, 12, 31}, {2024, 366, 12, 31}, {1899, 364, 12, 30},
                          {1, 1, 1, 1},      {9999, 365, 12, 31}, {2000, -30, 12, 1}};
    for (const auto& c : cases) {
        int month = 0;
        int day = 0;
        Utils::DayOfYearToMonthDay(c.year, c.dayOfYear, month, day);
        EXPECT_EQ(month, c.month) << c.year << " day " << c.dayOfYear;
        EXPECT_EQ(day, c.day) << c.year << " day " << c.dayOfYear;
    }
}

TEST(DateTimeUtils, DayOfYearToMonthDayRefusesDatesOutsideTheCalendar) {
    const std::pair<int, int> cases[] = {{0, 1}, {10000, 1},      {-5, 100},      {9999, 366},
                                         {1, 0}, {2023, INT_MAX}, {2023, INT_MIN}};
    for (const auto& [year, dayOfYear] : cases) {
        int month = 0;
        int day = 0;
        EXPECT_THROW(Utils::DayOfYearToMonthDay(year, dayOfYear, month, day), App::Exception)
            << year << " day " << dayOfYear;
    }
}

struct DateTimeFields {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    double seconds;
};

struct NormaliseCase {
    DateTimeFields in;
    DateTimeFields expected;
};

void PrintTo(const DateTimeFields& f, std::ostream* os) {
    *os << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute << ':' << f.seconds;
}

void PrintTo(const NormaliseCase& c, std::ostream* os) {
    PrintTo(c.in, os);
}

class NormaliseDateTimeCases : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseDateTimeCases, CarriesAtMostOneUnitAndGivesAValidDateTime) {
    DateTimeFields f = GetParam().in;
    const DateTimeFields& e = GetParam().expected;
    Utils::NormaliseDateTime(f.year, f.month, f.day, f.hour, f.minute, f.seconds);
    EXPECT_EQ(f.year, e.year);
    EXPECT_EQ(f.month, e.month);
    EXPECT_EQ(f.day, e.day);
    EXPECT_EQ(f.hour, e.hour);
    EXPECT_EQ(f.minute, e.minute);
    EXPECT_DOUBLE_EQ(f.seconds, e.seconds);
    const TDateTime::Parts parts{f.year, f.month,  f.day,
                                 f.hour, f.minute, static_cast<int>(std::floor(f.seconds))};
    EXPECT_TRUE(TDateTime::TryEncode(parts).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseDateTimeCases,
    ::testing::Values(NormaliseCase{{2023, 2, 29, 0, 0, 0.0}, {2023, 3, 1, 0, 0, 0.0}},
                      NormaliseCase{{2024, 2, 29, 0, 0, 0.0}, {2024, 2, 29, 0, 0, 0.0}},
                      NormaliseCase{{2023, 12, 31, 23, 59, 60.0}, {2024, 1, 1, 0, 0, 0.0}},
                      NormaliseCase{{2023, 6, 15, 10, 20, 59.9999995}, {2023, 6, 15, 10, 21, 0.0}},
                      NormaliseCase{{2023, 6, 15, 10, 20, 59.5}, {2023, 6, 15, 10, 20, 59.5}},
                      NormaliseCase{{2023, 6, 15, 10, 125, 0.0}, {2023, 6, 15, 11, 0, 0.0}},
                      NormaliseCase{{2023, 0, 0, -1, -1, -0.5}, {2023, 1, 1, 0, 0, 0.0}},
                      NormaliseCase{{0, 5, 5, 5, 5, 5.0}, {1, 5, 5, 5, 5, 5.0}},
                      NormaliseCase{{10000, 5, 5, 5, 5, 5.0}, {1, 5, 5, 5, 5, 5.0}},
                      NormaliseCase{{9999, 12, 31, 23, 59, 60.0}, {1, 1, 1, 0, 0, 0.0}},
                      NormaliseCase{{2023, 6, 15, 10, 20, std::nan("")}, {2023, 6, 15, 10, 20, 0.0}},
                      // A month still out of range at the day step is measured as the January it becomes.
                      NormaliseCase{{2023, 13, 31, 0, 0, 0.0}, {2024, 1, 31, 0, 0, 0.0}},
                      NormaliseCase{{2023, 14, 40, 0, 0, 0.0}, {2024, 1, 1, 0, 0, 0.0}},
                      NormaliseCase{{2023, 0, 31, 0, 0, 0.0}, {2023, 1, 31, 0, 0, 0.0}},
                      // Year 0 is a leap year but becomes year 1, which is not.
                      NormaliseCase{{0, 2, 29, 0, 0, 0.0}, {1, 3, 1, 0, 0, 0.0}}));

} // namespace
