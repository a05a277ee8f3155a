#include "survey/epsg/CoordinateOperations.h"

#include "tests/support/epsg/EpsgDataset.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace Domain::EPSG;
using Domain::HelmertParameters;
using Domain::PolynomialCoefficients;

constexpr double RadiansPerArcSecond = std::numbers::pi / 648000.0;

class CoordinateOperationsTest : public ::testing::Test {
protected:
    const CoordinateOperation& Operation(int code) { return *dataset.GetOperation(code); }
    EpsgTest::EpsgDataset dataset;
    const OperationMethod positionVector{9606, "Position Vector transformation (geog2D domain)"};
};

// ED50 to WGS 84 (18): -89.5, -93.8, -123.1 m, rotations 0, 0, -0.156", scale 1.2 ppm.
TEST_F(CoordinateOperationsTest, SevenParametersInMetresRadiansAndAPlainScale) {
    const CoordinateOperation& ed50 = Operation(1311);
    const HelmertParameters p = GetHelmertParameters(ed50);
    EXPECT_EQ(p.dX, -89.5);
    EXPECT_EQ(p.dY, -93.8);
    EXPECT_EQ(p.dZ, -123.1);
    EXPECT_EQ(p.rX, 0.0);
    EXPECT_EQ(p.rY, 0.0);
    EXPECT_NEAR(p.rZ, -0.156 * RadiansPerArcSecond, 1e-20);
    EXPECT_NEAR(p.scale, 1.2e-6, 1e-20);
    std::vector<std::string> problems;
    const auto checked = TryGetHelmertParameters(ed50, problems);
    ASSERT_TRUE(checked);
    EXPECT_EQ(*checked, p);
    EXPECT_TRUE(problems.empty());
}

// The dataset gives ED50 to WGS 84 (32) once in arc-seconds (1999, deprecated) and once in microradians
// (3904): the rotations agree once both are in radians.
TEST_F(CoordinateOperationsTest, RotationsInDifferentUnitsAgreeInRadians) {
    const HelmertParameters arcSeconds = GetHelmertParameters(Operation(1999));
    const HelmertParameters microradians = GetHelmertParameters(Operation(3904));
    EXPECT_NEAR(arcSeconds.rX, microradians.rX, 0.00001 * RadiansPerArcSecond);
    EXPECT_NEAR(arcSeconds.rY, microradians.rY, 0.00001 * RadiansPerArcSecond);
    EXPECT_NEAR(arcSeconds.rZ, microradians.rZ, 0.00001 * RadiansPerArcSecond);
    EXPECT_NEAR(microradians.rX, 0.0276e-6, 1e-20);
}

// A geocentric translation (ED50 to WGS 84 (1): -87, -98, -121) has no rotations, and that is no fault.
TEST_F(CoordinateOperationsTest, ATranslationLeavesRotationsAndScaleZero) {
    std::vector<std::string> problems;
    const auto p = TryGetHelmertParameters(Operation(1133), problems);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (HelmertParameters{-87.0, -98.0, -121.0, 0.0, 0.0, 0.0, 0.0}));
    EXPECT_TRUE(problems.empty());
}

TEST_F(CoordinateOperationsTest, OtherMethodsGiveZerosAndAreReported) {
    const OperationMethod ntv2(9615, "NTv2");
    CoordinateOperation grid(1, "grid shift", TransformationOperation, &ntv2);
    grid.parameters.push_back({8605, 5.0, dataset.GetUnit(9001)});
    EXPECT_EQ(GetHelmertParameters(grid), HelmertParameters{});
    std::vector<std::string> problems;
    EXPECT_FALSE(TryGetHelmertParameters(grid, problems));
    EXPECT_EQ(problems, std::vector<std::string>{"grid shift: NTv2 is not a Helmert method"});
}

// Hand-made: the dataset has no seven-parameter shift with a value missing.
TEST_F(CoordinateOperationsTest, MissingOrUnconvertibleValuesAreReportedNotPrintedAsZero) {
    const UnitOfMeasure* metre = dataset.GetUnit(9001);
    const UnitOfMeasure* arcSecond = dataset.GetUnit(9104);
    const UnitOfMeasure broken(9999, "broken unit", UnitType::Angle, 0.0, 0.0);
    CoordinateOperation shift(2, "partial shift", TransformationOperation, &positionVector);
    shift.parameters = {{8605, 1.0, metre},   {8607, 3.0, metre},     {8608, 0.1, arcSecond},
                        {8609, 0.2, &broken}, {8610, 0.3, arcSecond}, {8605, 4.0, metre},
                        {8733, 9.0, metre}};
    std::vector<std::string> problems;
    EXPECT_FALSE(TryGetHelmertParameters(shift, problems));
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "partial shift: Y-axis translation (8606) is missing",
                            "partial shift: scale factor difference (8611) is missing",
                            "partial shift: Y-axis rotation (8609) cannot be converted from broken unit",
                        }));
    // The unchecked reading: the last of a code met twice, unconvertible values as 0, other codes skipped.
    const HelmertParameters p = GetHelmertParameters(shift);
    EXPECT_EQ(p.dX, 4.0);
    EXPECT_EQ(p.dY, 0.0);
    EXPECT_EQ(p.rY, 0.0);
    EXPECT_NEAR(p.rZ, 0.3 * RadiansPerArcSecond, 1e-20);
}

// Hand-made: the dataset as PROJ ships it holds no polynomial (method 9651) operation.
TEST_F(CoordinateOperationsTest, PolynomialCoefficientsGoToTheirTermsUnconverted) {
    const OperationMethod polynomial(9651, "Reversible polynomial of degree 4");
    const UnitOfMeasure* coefficient = dataset.GetUnit(9203);
    const UnitOfMeasure* arcSecond = dataset.GetUnit(9104);
    CoordinateOperation operation(3, "polynomial", TransformationOperation, &polynomial);
    operation.parameters = {{8639, -2.5, arcSecond},    {8623, 1.5, arcSecond},    {8637, 4e-9, coefficient},
                            {8653, -7e-9, coefficient}, {8719, 0.25, coefficient}, {8643, 0.5, coefficient},
                            {8617, 55.0, arcSecond}};
    const PolynomialCoefficients c = GetPolynomialCoefficients(operation);
    EXPECT_EQ(c.values[0][0], 1.5);
    EXPECT_EQ(c.values[1][0], -2.5);
    EXPECT_EQ(c.values[0][4], 0.25);
    EXPECT_EQ(c.values[1][4], 0.5);
    EXPECT_EQ(c.values[0][14], 4e-9);
    EXPECT_EQ(c.values[1][14], -7e-9);
    int nonZero = 0;
    for (const auto& row : c.values)
        for (const double v : row)
            nonZero += v != 0.0;
    EXPECT_EQ(nonZero, 6);
    operation.method = &positionVector;
    const PolynomialCoefficients none = GetPolynomialCoefficients(operation);
    for (const auto& row : none.values)
        for (const double v : row)
            EXPECT_EQ(v, 0.0);
}

TEST_F(CoordinateOperationsTest, KindsAndMethods) {
    for (const int code : {1031, 1035, 1037, 1038, 9603, 9606, 9607}) {
        const OperationMethod method(code, "");
        EXPECT_TRUE(IsHelmertMethod(&method)) << code;
    }
    for (const int code : {1032, 1033, 9615, 9651, 9807}) {
        const OperationMethod method(code, "");
        EXPECT_FALSE(IsHelmertMethod(&method)) << code;
    }
    EXPECT_FALSE(IsHelmertMethod(nullptr));
    const OperationMethod polynomial(9651, "");
    EXPECT_TRUE(IsMethod9651(&polynomial));
    EXPECT_FALSE(IsMethod9651(nullptr));
    EXPECT_FALSE(IsKind2(Operation(1311)));
    EXPECT_FALSE(IsKind2(Operation(16031)));
    const CoordinateOperation concatenated(4, "steps", ConcatenatedOperation, nullptr);
    EXPECT_TRUE(IsKind2(concatenated));
}

} // namespace
