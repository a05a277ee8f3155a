#include "survey/Px11Variant.h"

#include "tests/support/CalendarDays.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using TestSupport::CalendarDays;
using namespace Domain::Px11;

struct Case {
    std::string text;
    int type;
    std::optional<double> value; // empty: the text does not convert
    int microseconds = 0;
    int axis = 0;
};

// The value that a case without a number must show: the null value, or what its type uses in its place.
double FailedValue(int type) {
    switch (type) {
    case IntegerType:
        return -999'999'999.0;
    case EngineeringFloatType:
        return 0.0;
    default:
        return NullValue;
    }
}

void Check(const Case& c) {
    const Variant variant(c.text, c.type);
    const std::string what = "\"" + c.text + "\" as type " + std::to_string(c.type);
    EXPECT_EQ(variant.GetDataType(), c.type) << what;
    EXPECT_EQ(variant.HasValue(), c.value.has_value()) << what;
    if (c.value)
        EXPECT_NEAR(variant.GetValue(), *c.value, 1e-9) << what;
    else
        EXPECT_EQ(variant.GetValue(), FailedValue(c.type)) << what;
    EXPECT_EQ(variant.GetMicroseconds(), c.value ? c.microseconds : 0) << what;
    EXPECT_EQ(variant.GetAxis(), c.value ? c.axis : 0) << what;
    const bool isTime = c.type == RelativeTimeType || c.type == DateTimeType || c.type == JulianDateTimeType;
    EXPECT_EQ(variant.IsTimeSet(), isTime && c.value.has_value()) << what;
}

TEST(Px11VariantTest, NumbersTextsAndBooleans) {
    const Case cases[] = {
        {"42", IntegerType, 42.0},
        {"-7", IntegerType, -7.0},
        {" 42", IntegerType, 42.0},
        {"12.0", IntegerType, std::nullopt},
        {"", IntegerType, std::nullopt},
        {"1e3", IntegerType, std::nullopt},
        {"99999999999", IntegerType, std::nullopt},
        {"512000.5", FloatType, 512000.5},
        {"-1.5e-3", FloatType, -0.0015},
        {"abc", FloatType, std::nullopt},
        {"1,5", FloatType, std::nullopt}, // the separator is always "."
        {"", FloatType, std::nullopt},
        {"1.25E+02", EngineeringFloatType, 125.0},
        {"abc", EngineeringFloatType, std::nullopt},
        {"3.5", UnnamedFloatType, 3.5},
        {"45.3000", SexagesimalDMType, 45.3},
        {"45.301530", SexagesimalDMSType, 45.30153},
        {"45.30153025", SexagesimalDMSSType, 45.30153025},
        {"x", SexagesimalDMSType, std::nullopt},
        {"text", TextType, std::nullopt},
        {"42", TextType, std::nullopt},
        {"42", NoDataType, std::nullopt},
        {"42", 6, std::nullopt}, // codes without a conversion
        {"42", 99, std::nullopt},
        {"42", -1, std::nullopt},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(Px11VariantTest, BooleansAreOneOrZero) {
    const struct {
        std::string text;
        double value;
        std::string textAfter;
    } cases[] = {{"1", 1.0, "1"}, {"0", 0.0, "0"}, {"true", 0.0, "0"}, {"", 0.0, "0"}, {" 1", 0.0, "0"}};
    for (const auto& c : cases) {
        const Variant variant(c.text, BooleanType);
        EXPECT_EQ(variant.GetValue(), c.value) << c.text;
        EXPECT_EQ(variant.GetText(), c.textAfter) << c.text;
        EXPECT_TRUE(variant.HasValue());
    }
    EXPECT_EQ(Variant("abc", FloatType).GetText(), "abc"); // other types keep their text
}

TEST(Px11VariantTest, TimesAreReadStrictly) {
    const double april30 = CalendarDays(2013, 4, 30);
    const Case cases[] = {
        // relative time: days, hours, minutes, seconds, one separator of any kind each
        {"1:06:00:00.0", RelativeTimeType, 1.25},
        {"2:12:30:15.5", RelativeTimeType, 2 + (12 * 3600 + 30 * 60 + 15) / 86'400.0, 500'000},
        {"-1:06:00:00", RelativeTimeType, -0.75},
        {"  0 06 00 00  ", RelativeTimeType, 0.25}, // blanks around are trimmed; a blank separates
        {"0:24:00:00", RelativeTimeType, std::nullopt},
        {"0:00:60:00", RelativeTimeType, std::nullopt},
        {"0:00:00:60", RelativeTimeType, std::nullopt},
        {"0:00:00:75.5", RelativeTimeType, std::nullopt}, // not made into 59.999999
        {"0: 06:00:00", RelativeTimeType, std::nullopt},
        {"0:06:00", RelativeTimeType, std::nullopt},
        {"0:06:00:00xyz", RelativeTimeType, 0.25}, // what follows the seconds is ignored
        {"0:-6:00:00", RelativeTimeType, std::nullopt},
        // date and time
        {"2013:04:30:12:34:56.789", DateTimeType, CalendarDays(2013, 4, 30, 12, 34, 56), 789'000},
        {"2013-04-30T12:34:56.5", DateTimeType, CalendarDays(2013, 4, 30, 12, 34, 56), 500'000},
        {"2013:04:30:12:34:56", DateTimeType, CalendarDays(2013, 4, 30, 12, 34, 56)},
        {"2013:04:30:23:59:59.9999996", DateTimeType, CalendarDays(2013, 4, 30, 23, 59, 59), 999'999},
        {"2013:04:30:12:34:56.0000004", DateTimeType, CalendarDays(2013, 4, 30, 12, 34, 56), 0},
        {"2013: 04:30:12:34:56", DateTimeType, std::nullopt},
        {"2013:02:30:00:00:00", DateTimeType, std::nullopt},
        {"2012:02:29:00:00:00", DateTimeType, CalendarDays(2012, 2, 29)},
        {"2013:13:01:00:00:00", DateTimeType, std::nullopt},
        {"2013:04:30:24:00:00", DateTimeType, std::nullopt},
        {"2013:04:30:12:34:60", DateTimeType, std::nullopt},
        {"0:01:01:00:00:00", DateTimeType, std::nullopt},
        {"10000:01:01:00:00:00", DateTimeType, std::nullopt},
        {"2013:04:30", DateTimeType, std::nullopt},
        {"garbage", DateTimeType, std::nullopt},
        {"", DateTimeType, std::nullopt},
        // Julian day and time: exactly four year digits and a fraction of 1 to 6 digits, nothing after
        {"2013:120:12:00:00.5", JulianDateTimeType, april30 + 0.5, 500'000},
        {"2013:120:12:34:56.123456", JulianDateTimeType, CalendarDays(2013, 4, 30, 12, 34, 56), 123'456},
        {"2013:120:12:34:56.05", JulianDateTimeType, CalendarDays(2013, 4, 30, 12, 34, 56), 50'000},
        {"2013/1/2 3 4.0", JulianDateTimeType, CalendarDays(2013, 1, 1, 2, 3, 4)},
        {"2013:120:12:00:00", JulianDateTimeType, std::nullopt},
        {"2013:120:12:00:00.1234567", JulianDateTimeType, std::nullopt},
        {"2013:120:12:00:00.5 ", JulianDateTimeType, april30 + 0.5, 500'000}, // trailing blanks trimmed
        {"2013:120:12:00:00.5Z", JulianDateTimeType, std::nullopt},
        {"13:120:12:00:00.5", JulianDateTimeType, std::nullopt},
        {"02013:120:12:00:00.5", JulianDateTimeType, std::nullopt},
        {"2013:0120:12:00:00.5", JulianDateTimeType, std::nullopt},
        {"2013:000:12:00:00.5", JulianDateTimeType, std::nullopt},
        {"2013:367:12:00:00.5", JulianDateTimeType, std::nullopt},
        {"2012:366:00:00:00.0", JulianDateTimeType, CalendarDays(2012, 12, 31)},
        {"2013:366:00:00:00.0", JulianDateTimeType, CalendarDays(2014, 1, 1)}, // runs into the next year
        {"9999:366:00:00:00.0", JulianDateTimeType, std::nullopt},             // past the calendar
        {"2013:120:24:00:00.0", JulianDateTimeType, std::nullopt},
        {"2013:120:12:60:00.0", JulianDateTimeType, std::nullopt},
        {"2013:120:12:00:60.0", JulianDateTimeType, std::nullopt},
        {"2013:120:123:00:00.0", JulianDateTimeType, std::nullopt},
        {"0000:120:12:00:00.5", JulianDateTimeType, std::nullopt},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(Px11VariantTest, AnglesTakeTheSignOfTheDegreesAndTheHemisphere) {
    const Case cases[] = {
        {"45.5 N", DegreeHemisphereType, 45.5, 0, 1},
        {"45.5S", DegreeHemisphereType, -45.5, 0, 1},
        {"3.25 E", DegreeHemisphereType, 3.25, 0, 2},
        {"3.25 W", DegreeHemisphereType, -3.25, 0, 2},
        {"45.5n", DegreeHemisphereType, std::nullopt}, // upper case only
        {"45.5 X", DegreeHemisphereType, std::nullopt},
        {"45.5", DegreeHemisphereType, std::nullopt},
        {"45 30.0", DegreeMinuteType, 45.5},
        {"-45 30.0", DegreeMinuteType, -45.5}, // the sign holds for the whole angle
        {"-0 30.0", DegreeMinuteType, -0.5},
        {"  45   30.0  junk", DegreeMinuteType, 45.5},
        {"45", DegreeMinuteType, std::nullopt},
        {"N 45 30", DegreeMinuteType, std::nullopt},
        {"45 30.0 S", DegreeMinuteHemisphereType, -45.5, 0, 1},
        {"45 30.0 N", DegreeMinuteHemisphereType, 45.5, 0, 1},
        {"-45 30.0 N", DegreeMinuteHemisphereType, -45.5, 0, 1},
        {"45 30.0", DegreeMinuteHemisphereType, std::nullopt},
        {"45 30 36.0", DegreeMinuteSecondType, 45.51},
        {"-45 30 36.0", DegreeMinuteSecondType, -45.51},
        {"45 30", DegreeMinuteSecondType, std::nullopt},
        {"2 5 6.78 W", DegreeMinuteSecondHemisphereType, -(2 + 5 / 60.0 + 6.78 / 3600.0), 0, 2},
        {"58 10 12.34 N", DegreeMinuteSecondHemisphereType, 58 + 10 / 60.0 + 12.34 / 3600.0, 0, 1},
        {"W120.25", HemisphereDegreeType, -120.25, 0, 2},
        {"N 58.5", HemisphereDegreeType, 58.5, 0, 1},
        {"w120.25", HemisphereDegreeType, std::nullopt},
        {"120.25", HemisphereDegreeType, std::nullopt},
        {"S 33 51.5", HemisphereDegreeMinuteType, -(33 + 51.5 / 60.0), 0, 1},
        {"E 151 12 36.0", HemisphereDegreeMinuteSecondType, 151.21, 0, 2},
        {"E 151 12", HemisphereDegreeMinuteSecondType, std::nullopt},
        {"", DegreeHemisphereType, std::nullopt},
    };
    for (const Case& c : cases)
        Check(c);
}

} // namespace
