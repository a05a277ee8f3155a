#include "survey/epsg/UnitOfMeasure.h"

#include "tests/support/epsg/EpsgDataset.h"
#include "utils/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace Domain::EPSG;

constexpr double Pi = std::numbers::pi;

double Radians(double degrees, double minutes = 0.0, double seconds = 0.0) {
    return (degrees + minutes / 60.0 + seconds / 3600.0) * Pi / 180.0;
}

class UnitOfMeasureTest : public ::testing::Test {
protected:
    const UnitOfMeasure& Unit(int code) { return *dataset.GetUnit(code); }
    EpsgTest::EpsgDataset dataset;
};

// Values in the dataset's units against their published definitions.
TEST_F(UnitOfMeasureTest, ToTargetUnitByTheDatasetsDefinitions) {
    struct Case {
        int unit;
        double value;
        double expected;
    };
    const Case cases[] = {
        {9001, 12.5, 12.5},                               // metre
        {9002, 100.0, 30.48},                             // foot
        {9003, 1000.0, 1000.0 * 1200.0 / 3937.0},         // US survey foot
        {9005, 20926348.0, 20926348.0 * 0.3047972654},    // Clarke's foot
        {9102, 3.0, Radians(3.0)},                        // degree
        {9105, 52.0, 52.0 * Pi / 200.0},                  // grad
        {9104, -0.156, Radians(0, 0, -0.156)},            // arc-second
        {9109, 0.0276, 0.0276e-6},                        // microradian
        {9202, 1.2, 1.2e-6},                              // parts per million
        {9201, 0.9996, 0.9996},                           // unity
        {9203, 7.25, 7.25},                               // coefficient
        {9110, 52.3015, Radians(52, 30, 15)},             // sexagesimal DMS
        {9110, -52.3015, -Radians(52, 30, 15)},           //
        {9110, 323.013286728, Radians(323, 1, 32.86728)}, //
        {9110, 46.570866, Radians(46, 57, 8.66)},         //
        {9111, 52.305, Radians(52, 30.5)},                // sexagesimal DM
        {9121, 5230.15, Radians(52, 30, 15)},             // sexagesimal DMS.s
        {9121, -2750.0, -Radians(27, 50)},                //
        {9107, 12.75, Radians(12.75)},                    // degrees, whatever their text form
        {9120, -12.75, -Radians(12.75)},                  //
    };
    for (const Case& c : cases) {
        const UnitOfMeasure& unit = Unit(c.unit);
        EXPECT_NEAR(unit.ToTargetUnit(c.value), c.expected, std::fabs(c.expected) * 1e-14)
            << c.unit << " " << c.value;
        const auto checked = unit.TryToTargetUnit(c.value);
        ASSERT_TRUE(checked) << c.unit << " " << c.value;
        EXPECT_EQ(*checked, unit.ToTargetUnit(c.value));
    }
}

TEST_F(UnitOfMeasureTest, FromTargetUnitCarriesSixtySecondsAndMinutes) {
    struct Case {
        int unit;
        double radians;
        double expected;
    };
    const double hair = 1e-13;
    const Case cases[] = {
        {9110, Radians(52, 30, 15), 52.3015},
        {9110, -Radians(52, 30, 15), -52.3015},
        {9110, Radians(52, 30) - hair, 52.3},     // seconds round to 60
        {9110, -(Radians(52, 30) - hair), -52.3}, // and so for a negative angle
        {9110, Radians(53) - hair, 53.0},         // seconds into minutes into degrees
        {9110, -Radians(0, 2), -0.02},            // not -0.016, "1 minute 60 seconds"
        {9110, -Radians(12, 34, 56.78), -12.345678},
        {9110, Radians(52, 29, 59.99999), 52.295999999},
        {9111, Radians(52, 30.5), 52.305},
        {9111, Radians(53) - hair, 53.0},
        {9121, Radians(52, 30, 15), 5230.15},
        {9121, Radians(53) - hair, 5300.0},
        {9102, Radians(3.0), 3.0},
        {9002, 30.48, 100.0},
        {9202, 1.2e-6, 1.2},
    };
    for (const Case& c : cases) {
        const UnitOfMeasure& unit = Unit(c.unit);
        EXPECT_NEAR(unit.FromTargetUnit(c.radians), c.expected, 1e-12) << c.unit << " " << c.expected;
        const auto checked = unit.TryFromTargetUnit(c.radians);
        ASSERT_TRUE(checked);
        EXPECT_EQ(*checked, unit.FromTargetUnit(c.radians));
    }
}

// Every sexagesimal parameter of the dataset's current conversions comes back from radians: exactly when its
// seconds have at most the five decimals the conversion keeps, else to those five decimals.
TEST_F(UnitOfMeasureTest, SexagesimalDatasetValuesRoundTrip) {
    std::string unions;
    for (int k = 1; k <= 7; ++k) {
        const std::string p = "param" + std::to_string(k);
        unions += std::string(k > 1 ? " UNION " : "") + "SELECT DISTINCT quote(" + p + "_value), " + p +
                  "_uom_code FROM conversion_table WHERE auth_name = 'EPSG' AND deprecated = 0 AND " + p +
                  "_uom_code IN ('9110', '9111')";
    }
    const auto rows = dataset.Rows(unions);
    ASSERT_GT(rows.size(), 500u);
    for (const auto& row : rows) {
        const double value = *EpsgTest::RealValue(row[0]);
        const UnitOfMeasure& unit = Unit(std::stoi(row[1]));
        const auto radians = unit.TryToTargetUnit(value);
        ASSERT_TRUE(radians) << row[0] << " in " << row[1];
        const double back = unit.FromTargetUnit(*radians);
        if (Utils::RoundTo(value, 9) == value)
            EXPECT_EQ(back, value) << row[0] << " in " << row[1];
        else
            EXPECT_NEAR(back, value, 1.1e-9) << row[0] << " in " << row[1];
    }
}

// The dataset deprecated a conversion whose latitude reads 44 degrees 87 minutes.
TEST_F(UnitOfMeasureTest, TheDeprecatedSixtyPlusMinutesValueIsRefused) {
    const auto row =
        dataset.Row("SELECT quote(param1_value), param1_uom_code, deprecated FROM conversion_table "
                    "WHERE auth_name = 'EPSG' AND code = 6197");
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[2], "1");
    EXPECT_EQ(*EpsgTest::RealValue((*row)[0]), 44.87);
    EXPECT_FALSE(Unit(std::stoi((*row)[1])).TryToTargetUnit(44.87));
}

// Whole and near-whole minutes of either sign never come back as 60 seconds or 60 minutes.
TEST_F(UnitOfMeasureTest, SexagesimalValuesNeverReadSixty) {
    for (const int unitCode : {9110, 9121}) {
        const UnitOfMeasure& unit = Unit(unitCode);
        for (int degrees = 0; degrees < 180; degrees += 7)
            for (int minutes = 0; minutes < 60; ++minutes)
                for (const double seconds : {0.0, 30.0, 59.99999})
                    for (const double sign : {1.0, -1.0}) {
                        const double dms =
                            sign * Utils::RoundTo(degrees + minutes / 100.0 + seconds / 10000.0, 9);
                        const double value = unitCode == 9110 ? dms : Utils::RoundTo(dms * 100.0, 7);
                        EXPECT_EQ(unit.FromTargetUnit(*unit.TryToTargetUnit(value)), value)
                            << unitCode << " " << value;
                    }
    }
}

TEST_F(UnitOfMeasureTest, ConversionsThatCannotGiveATrueValueAreReported) {
    const UnitOfMeasure noFactors(9999, "broken", UnitType::Length, 0.0, 0.0);
    EXPECT_EQ(noFactors.ToTargetUnit(5.0), 0.0);
    EXPECT_EQ(noFactors.FromTargetUnit(5.0), 0.0);
    EXPECT_FALSE(noFactors.TryToTargetUnit(5.0));
    EXPECT_FALSE(noFactors.TryFromTargetUnit(5.0));

    const UnitOfMeasure& dms = Unit(9110);
    EXPECT_FALSE(dms.TryToTargetUnit(52.3075)) << "75 seconds";
    EXPECT_FALSE(dms.TryToTargetUnit(52.6)) << "60 minutes";
    EXPECT_FALSE(dms.TryToTargetUnit(-52.6015)) << "60 minutes, negative";
    EXPECT_FALSE(Unit(9111).TryToTargetUnit(52.61)) << "61 minutes";
    EXPECT_FALSE(Unit(9121).TryToTargetUnit(5260.0)) << "60 minutes";
    EXPECT_FALSE(Unit(9102).TryToTargetUnit(std::nan("")));
    EXPECT_FALSE(Unit(9102).TryFromTargetUnit(INFINITY));
    EXPECT_TRUE(dms.TryToTargetUnit(52.5959999));
}

} // namespace
