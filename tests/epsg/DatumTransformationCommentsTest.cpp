#include "survey/DatumTransformationComments.h"

#include "tests/support/epsg/EpsgDataset.h"

#include <gtest/gtest.h>

namespace {

using namespace Domain;
using EPSG::CoordinateOperation;

using Lines = std::vector<std::string>;

const std::string Heading = R"(    dX     dY     dZ    rX"    rY"    rZ" scale(ppm))";
const std::string Zeros = "+0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00";

class DatumTransformationCommentsTest : public ::testing::Test {
protected:
    EpsgTest::EpsgDataset dataset;
};

TEST_F(DatumTransformationCommentsTest, EachTransformationIsDescribedOnce) {
    const EPSG::OperationMethod ntv2(9615, "NTv2");
    const CoordinateOperation gridShift(1, "grid shift", EPSG::TransformationOperation, &ntv2);
    const CoordinateOperation concatenated(2, "steps", EPSG::ConcatenatedOperation, nullptr);
    UkooaGeodeticData data;
    data.surveyDatum = dataset.GetCrs(4230);
    // ED50 to WGS 84 (18) twice, then (1) between the same ends: one block. The UTM conversion and the
    // concatenated operation are skipped.
    data.transformations = {dataset.GetOperation(1311),  nullptr,
                            dataset.GetOperation(16031), &concatenated,
                            dataset.GetOperation(1311),  dataset.GetOperation(1133),
                            dataset.GetOperation(1314),  &gridShift};
    Lines problems;
    EXPECT_EQ(DatumTransformationComments(data, problems),
              (Lines{
                  "Survey datum is European Datum 1950",
                  "Datum transformation from ED50 to WGS 84:",
                  "Rotation convention: Position Vector transformation (geog2D domain)",
                  Heading,
                  " -89.5  -93.8 -123.1  0.000  0.000 -0.156  1.2000000",
                  "Datum transformation from OSGB36 to WGS 84:",
                  "Rotation convention: Position Vector transformation (geog2D domain)",
                  Heading,
                  " 446.4 -125.2  542.1  0.150  0.247  0.842 -20.4890000",
                  "Transformation type: NTv2",
              }));
    EXPECT_TRUE(problems.empty());
}

// Hand-made: the dataset as PROJ ships it holds no polynomial operation.
TEST_F(DatumTransformationCommentsTest, PolynomialCoefficientsByRowAndBlock) {
    const EPSG::OperationMethod method(9651, "Reversible polynomial of degree 4");
    const EPSG::UnitOfMeasure* coefficient = dataset.GetUnit(9203);
    CoordinateOperation polynomial(1, "Tokyo polynomial", EPSG::TransformationOperation, &method);
    polynomial.source = dataset.GetCrs(4301);
    polynomial.target = dataset.GetCrs(4326);
    polynomial.parameters = {{8623, 1.5, coefficient},
                             {8719, 0.25, coefficient},
                             {8639, -2.5, coefficient},
                             {8653, -7e-9, coefficient}};
    UkooaGeodeticData data;
    data.transformations = {&polynomial};
    Lines problems;
    EXPECT_EQ(DatumTransformationComments(data, problems),
              (Lines{
                  "Datum transformation from Tokyo to WGS 84:",
                  "Transformation type: Reversible polynomial of degree 4",
                  "Latitude constants:",
                  "A0            A1            A2            A3            A4",
                  "+1.500000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +2.500000e-01",
                  "A5            A6            A7            A8            A9",
                  Zeros,
                  "A10           A11           A12           A13           A14",
                  Zeros,
                  "Longitude constants:",
                  "A0            A1            A2            A3            A4",
                  "-2.500000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00",
                  "A5            A6            A7            A8            A9",
                  Zeros,
                  "A10           A11           A12           A13           A14",
                  "+0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 -7.000000e-09",
              }));
}

TEST_F(DatumTransformationCommentsTest, AShiftWithAValueMissingIsNotPrintedAsZero) {
    CoordinateOperation partial = *dataset.GetOperation(1311);
    partial.parameters.erase(partial.parameters.begin());
    UkooaGeodeticData data;
    data.transformations = {&partial};
    Lines problems;
    const Lines lines = DatumTransformationComments(data, problems);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "N/A");
    EXPECT_EQ(problems, Lines{"ED50 to WGS 84 (18): X-axis translation (8605) is missing"});
}

TEST_F(DatumTransformationCommentsTest, AWGS84SurveyWithoutTransformationsNamesOnlyItsDatum) {
    UkooaGeodeticData data;
    data.surveyDatum = dataset.GetCrs(4326);
    Lines problems;
    EXPECT_EQ(DatumTransformationComments(data, problems),
              Lines{"Survey datum is World Geodetic System 1984 ensemble"});
    data.surveyDatum = nullptr;
    EXPECT_TRUE(DatumTransformationComments(data, problems).empty());
}

} // namespace
