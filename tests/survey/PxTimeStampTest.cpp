#include "survey/PxTimeStamp.h"

#include <gtest/gtest.h>

namespace {

using Domain::PxTimeStamp;

TEST(PxTimeStampTest, SetYearReplacesTheYearOfEitherForm) {
    PxTimeStamp dayOfYear;
    dayOfYear.isDateTime = false;
    dayOfYear.SetYear(-5);
    EXPECT_EQ(dayOfYear.year, -5); // the year form takes any year

    PxTimeStamp dateTime(TDateTime::Encode(2019, 7, 14, 10, 20, 30));
    dateTime.SetYear(2023);
    EXPECT_EQ(dateTime.dateTime, TDateTime::Encode(2023, 7, 14, 10, 20, 30));
    dateTime.SetYear(0);
    EXPECT_EQ(dateTime.dateTime, TDateTime::Encode(2023, 7, 14, 10, 20, 30));

    PxTimeStamp leapDay(TDateTime::Encode(2024, 2, 29, 6));
    leapDay.SetYear(2023);
    EXPECT_EQ(leapDay.dateTime, TDateTime::Encode(2023, 2, 28, 6));
}

} // namespace
