#include "survey/epsg/EpsgUtils.h"

#include "tests/support/epsg/EpsgDataset.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

using namespace Domain::EPSG;

std::set<int> WGS84Codes(EpsgTest::EpsgDataset& dataset, const std::string& type) {
    std::set<int> codes;
    for (const auto& row :
         dataset.Rows("SELECT code FROM geodetic_crs WHERE auth_name = 'EPSG' AND deprecated = 0 "
                      "AND name LIKE 'WGS 84%' AND type = '" +
                      type + "'"))
        codes.insert(std::stoi(row[0]));
    return codes;
}

// The code lists are exactly the dataset's current geographic systems of WGS 84 and its realisations.
TEST(EpsgUtilsTest, WGS84CodesAreTheDatasetsGeographicWGS84Systems) {
    EpsgTest::EpsgDataset dataset;
    const std::set<int> twoD = WGS84Codes(dataset, "geographic 2D");
    const std::set<int> threeD = WGS84Codes(dataset, "geographic 3D");
    EXPECT_EQ(twoD.size(), 8u);
    EXPECT_EQ(threeD.size(), 8u);
    for (const int code : twoD) {
        EXPECT_TRUE(IsWGS84Geographic2D(code)) << code;
        EXPECT_FALSE(IsWGS84Geographic3D(code)) << code;
    }
    for (const int code : threeD) {
        EXPECT_TRUE(IsWGS84Geographic3D(code)) << code;
        EXPECT_FALSE(IsWGS84Geographic2D(code)) << code;
    }
    // Deprecated, ETRS89 and the geocentric WGS 84.
    for (const int code : {4327, 4329, 4258, 4978, 0})
        EXPECT_FALSE(IsWGS84Code(code)) << code;
    EXPECT_TRUE(IsWGS84Code(4326));
    EXPECT_TRUE(IsWGS84Code(4979));
}

TEST(EpsgUtilsTest, WGS84ByNameTakesTheSpellingsAndASingleDigitRealisation) {
    const std::pair<const char*, bool> names[] = {
        {"WGS 84", true},
        {"wgs 84", true},
        {"WGS84", true},
        {"WGS-84", true},
        {"WGS_84 (2)", true},
        {"WGS/84", true},
        {"WGS\\84 (0)", true},
        {"WGS 84 (9)", true},
        {"WGS 84 (10)", false},
        {"WGS 84 (G1762)", false},
        {"WGS 84 (Transit)", false},
        {"World Geodetic System 1984", false},
        {"WGS 84 ", false},
        {" WGS 84", false},
        {"WGS 84 (", false},
        {"WGS 84 (x)", false},
        {"", false},
        {"WGS 72", false},
    };
    for (const auto& [name, expected] : names)
        EXPECT_EQ(IsWGS84(0, name), expected) << name;
    EXPECT_TRUE(IsWGS84(4326, "anything"));
    EXPECT_TRUE(IsWGS84(9754, ""));
}

// The zone of every UTM conversion of the dataset is the rest of its name after "UTM zone ".
TEST(EpsgUtilsTest, UtmZoneTextOfEveryDatasetUtmConversion) {
    EpsgTest::EpsgDataset dataset;
    const auto rows =
        dataset.Rows("SELECT name, substr(name, 10) FROM conversion_table WHERE auth_name = 'EPSG' "
                     "AND name LIKE 'UTM zone %'");
    ASSERT_GE(rows.size(), 120u);
    for (const auto& row : rows)
        EXPECT_EQ(UtmZoneText(row[0]), row[1]) << row[0];
    EXPECT_EQ(UtmZoneText("UTM zone 31N"), "31N");
    EXPECT_EQ(UtmZoneText("utm ZONE 7s"), "7s");
    EXPECT_EQ(UtmZoneText("Transverse Mercator"), "");
    EXPECT_EQ(UtmZoneText("UTM grid system (northern hemisphere)"), "");
    EXPECT_EQ(UtmZoneText("UTM zone"), "");
}

TEST(EpsgUtilsTest, EpsgCodeRanges) {
    const std::pair<int, bool> codes[] = {
        {0, false},       {-1, true},        {INT_MIN, true},   {1, true},         {32767, true},
        {32999, true},    {33000, false},    {59999999, false}, {60000000, false}, {60000001, true},
        {69999999, true}, {70000000, false}, {INT_MAX, false},  {102100, false},
    };
    for (const auto& [code, expected] : codes)
        EXPECT_EQ(IsEpsgCode(code), expected) << code;
}

// Every current code of the dataset lies in its ranges. (The deprecated 900913, "Google Maps Global
// Mercator", does not.)
TEST(EpsgUtilsTest, EveryDatasetCodeIsAnEpsgCode) {
    EpsgTest::EpsgDataset dataset;
    for (const char* table :
         {"geodetic_crs", "projected_crs", "vertical_crs", "compound_crs", "conversion_table",
          "helmert_transformation_table", "grid_transformation", "ellipsoid", "unit_of_measure"}) {
        const auto row =
            dataset.Row(std::string("SELECT min(CAST(code AS INTEGER)), max(CAST(code AS INTEGER)), "
                                    "count(*) FROM ") +
                        table + " WHERE auth_name = 'EPSG' AND deprecated = 0");
        ASSERT_TRUE(row) << table;
        EXPECT_TRUE(IsEpsgCode(std::stoi((*row)[0]))) << table;
        EXPECT_TRUE(IsEpsgCode(std::stoi((*row)[1]))) << table;
        EXPECT_GT(std::stoi((*row)[2]), 0) << table;
    }
    EXPECT_FALSE(IsEpsgCode(900913));
}

} // namespace
