#include "survey/epsg/EpsgDefinitions.h"

#include "tests/support/epsg/EpsgDataset.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Domain::EPSG;

TEST(EpsgDefinitionsTest, VocabularyTablesNameTheKindsInTheirOrder) {
    EXPECT_EQ(EntityTypeNames[static_cast<int>(EntityType::CoordinateReferenceSystem)],
              "Coordinate Reference System");
    EXPECT_EQ(EntityTypeShortNames[static_cast<int>(EntityType::CoordinateReferenceSystem)], "CRS");
    EXPECT_EQ(EntityTypeNames[static_cast<int>(EntityType::Usage)], "Usage");
    EXPECT_EQ(EntityTypeShortNames[static_cast<int>(EntityType::PrimeMeridian)], "PM");
    EXPECT_EQ(OperationTypeNames[ConcatenatedOperation], "concatenated operation");
    EXPECT_EQ(CoordinateSystemTypeNames.back(), "affine");
    EXPECT_EQ(CrsTypeNames[4], "geographic 3D");
    EXPECT_EQ(DatumTypeNames[3], "ensemble");
    EXPECT_EQ(UnitTypeNames[static_cast<int>(UnitType::Angle)], "angle");
}

// Every parameter name that the dataset itself spells agrees with the table.
TEST(EpsgDefinitionsTest, ParameterNamesAreTheDatasetsSpellings) {
    EpsgTest::EpsgDataset dataset;
    std::string unions = "SELECT code, name FROM conversion_param WHERE auth_name = 'EPSG'";
    for (int k = 1; k <= 7; ++k) {
        const std::string p = "param" + std::to_string(k);
        unions += " UNION SELECT " + p + "_code, " + p + "_name FROM other_transformation WHERE " + p +
                  "_auth_name = 'EPSG'";
    }
    int compared = 0;
    for (const auto& row : dataset.Rows(unions)) {
        const std::string ours = ParameterName(std::stoi(row[0]));
        if (ours.empty())
            continue;
        EXPECT_EQ(ours, row[1]) << row[0];
        ++compared;
    }
    EXPECT_GE(compared, 25);
}

TEST(EpsgDefinitionsTest, ParameterNamesKeepTheirOwnSpellingsAndUnknownCodesAreEmpty) {
    EXPECT_EQ(ParameterName(8658), "longitude difference  file");
    EXPECT_EQ(ParameterName(8611), "scale factor difference");
    EXPECT_EQ(ParameterName(8737), "Scale factor of bin grid");
    EXPECT_EQ(ParameterName(1040), "Rate of change of X-axis translation");
    EXPECT_EQ(ParameterName(8833), "Longitude of origin");
    for (const int code : {8603, 0, -1, 8834, 1039})
        EXPECT_EQ(ParameterName(code), "") << code;
}

TEST(EpsgDefinitionsTest, VersionLabelsLoseTheirAuthorityWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"IOGP (EPSG) 12.047", "12.047"},
        {"EPSG 9.8.15", "9.8.15"},
        {"OGP 7.9", "7.9"},
        {"(USER) 1.2", "1.2"},
        {" v10.076 ", "v10.076"},
        {"", ""},
        {"EPSGEPSG 8.2a", "8.2a"},
        {"epsg 1.0", "epsg 1.0"},
    };
    for (const auto& [label, expected] : cases)
        EXPECT_EQ(StripAuthorityPrefix(label), expected) << label;
}

} // namespace
