#include "survey/epsg/Ellipsoid.h"

#include "survey/epsg/UnitOfMeasure.h"
#include "tests/support/epsg/EpsgDataset.h"

#include <gtest/gtest.h>

namespace {

using namespace Domain::EPSG;

// The flags and given values of an ellipsoid, to see that a failed derivation changed nothing.
void ExpectUntouched(const Ellipsoid& e, double semiMajor, double semiMinor, double inverseFlattening) {
    EXPECT_EQ(e.semiMajorAxis, semiMajor);
    EXPECT_EQ(e.semiMinorAxis, semiMinor);
    EXPECT_EQ(e.inverseFlattening, inverseFlattening);
    EXPECT_FALSE(e.semiMajorAxisFilledIn);
    EXPECT_FALSE(e.semiMinorAxisFilledIn);
    EXPECT_FALSE(e.inverseFlatteningFilledIn);
    EXPECT_FALSE(e.derived);
    EXPECT_EQ(e.a, 0.0);
    EXPECT_EQ(e.e2, 0.0);
}

class EllipsoidTest : public ::testing::Test {
protected:
    EpsgTest::EpsgDataset dataset;
};

// WGS 84 is given by a and 1/f: b is filled in. Published: b 6356752.314245 m, e² 0.00669437999014.
TEST_F(EllipsoidTest, WGS84DerivesItsSemiMinorAxis) {
    Ellipsoid& wgs84 = *dataset.GetEllipsoid(7030);
    ASSERT_TRUE(wgs84.Derive());
    EXPECT_EQ(wgs84.a, 6378137.0);
    EXPECT_NEAR(wgs84.b, 6356752.314245, 1e-6);
    EXPECT_NEAR(wgs84.semiMinorAxis, 6356752.314245, 1e-6);
    EXPECT_TRUE(wgs84.semiMinorAxisFilledIn);
    EXPECT_FALSE(wgs84.semiMajorAxisFilledIn);
    EXPECT_FALSE(wgs84.inverseFlatteningFilledIn);
    EXPECT_NEAR(wgs84.e2, 0.00669437999014, 1e-14);
    EXPECT_NEAR(wgs84.e, 0.0818191908426, 1e-13);
    EXPECT_NEAR(wgs84.secondE2, 0.00673949674228, 1e-14);
    EXPECT_NEAR(wgs84.n, 1.0 / (2.0 * 298.257223563 - 1.0), 1e-17);
    EXPECT_NEAR(wgs84.e1, wgs84.n, 1e-15); // e1 = f / (2 - f) = n
    EXPECT_EQ(wgs84.workingInverseFlattening, 298.257223563);
}

// Clarke 1866 is given by a and b: 1/f is filled in (the dataset's derived value is 294.978698213898).
TEST_F(EllipsoidTest, Clarke1866DerivesItsInverseFlattening) {
    Ellipsoid& clarke = *dataset.GetEllipsoid(7008);
    ASSERT_TRUE(clarke.Derive());
    EXPECT_NEAR(clarke.workingInverseFlattening, 294.978698213898, 1e-9);
    EXPECT_EQ(clarke.inverseFlattening, clarke.workingInverseFlattening);
    EXPECT_TRUE(clarke.inverseFlatteningFilledIn);
    EXPECT_FALSE(clarke.semiMinorAxisFilledIn);
}

// Clarke 1858 is given in Clarke's feet: a and b come out in metres, the given values stay in feet.
TEST_F(EllipsoidTest, AxesInAnotherUnitComeOutInMetres) {
    Ellipsoid& clarke = *dataset.GetEllipsoid(7007);
    ASSERT_TRUE(clarke.Derive());
    EXPECT_NEAR(clarke.a, 20926348.0 * 0.3047972654, 1e-6);
    EXPECT_NEAR(clarke.b, 20855233.0 * 0.3047972654, 1e-6);
    EXPECT_EQ(clarke.semiMajorAxis, 20926348.0);
    EXPECT_NEAR(clarke.workingInverseFlattening, 294.2606763692569, 1e-9);
}

TEST_F(EllipsoidTest, ASphereHasNoFlattening) {
    Ellipsoid& sphere = *dataset.GetEllipsoid(7048);
    ASSERT_TRUE(sphere.Derive());
    EXPECT_EQ(sphere.f, 0.0);
    EXPECT_EQ(sphere.e, 0.0);
    EXPECT_EQ(sphere.n, 0.0);
    EXPECT_EQ(sphere.e1, 0.0);
    EXPECT_EQ(sphere.inverseFlattening, 0.0);
    EXPECT_TRUE(sphere.inverseFlatteningFilledIn);
}

TEST_F(EllipsoidTest, ASecondDeriveReturnsAtOnce) {
    Ellipsoid& wgs84 = *dataset.GetEllipsoid(7030);
    ASSERT_TRUE(wgs84.Derive());
    wgs84.semiMajorAxis = 1.0;
    EXPECT_TRUE(wgs84.Derive());
    EXPECT_EQ(wgs84.a, 6378137.0);
}

TEST_F(EllipsoidTest, TooLittleDataOrNoUnitDerivesNothing) {
    const UnitOfMeasure* metre = dataset.GetUnit(9001);
    Ellipsoid onlyA(1, "a only", 6378137.0, 0.0, 0.0, metre);
    EXPECT_FALSE(onlyA.Derive());
    ExpectUntouched(onlyA, 6378137.0, 0.0, 0.0);
    Ellipsoid onlyInverseFlattening(2, "1/f only", 0.0, 0.0, 298.0, metre);
    EXPECT_FALSE(onlyInverseFlattening.Derive());
    Ellipsoid noUnit(3, "no unit", 6378137.0, 0.0, 298.257223563, nullptr);
    EXPECT_FALSE(noUnit.Derive());
    ExpectUntouched(noUnit, 6378137.0, 0.0, 298.257223563);
    const UnitOfMeasure noFactor(9999, "no factor", UnitType::Length, 0.0, 0.0);
    Ellipsoid unconvertible(4, "unconvertible", 6378137.0, 0.0, 298.257223563, &noFactor);
    EXPECT_FALSE(unconvertible.Derive());
    ExpectUntouched(unconvertible, 6378137.0, 0.0, 298.257223563);
}

// Values that give no real ellipsoid fail, and the entity stays exactly as it was: the value the
// derivation had filled in is gone again and no flag is left set.
TEST_F(EllipsoidTest, AFailedDerivationLeavesTheEllipsoidAsItWas) {
    const UnitOfMeasure* metre = dataset.GetUnit(9001);
    // 1/f of 0.5: b is filled in as -a, then the third flattening divides by zero.
    Ellipsoid halfFlattening(1, "1/f 0.5", 6378137.0, 0.0, 0.5, metre);
    EXPECT_FALSE(halfFlattening.Derive());
    ExpectUntouched(halfFlattening, 6378137.0, 0.0, 0.5);
    // b above a: 1/f is filled in, then e² comes out negative.
    Ellipsoid prolate(2, "prolate", 6000000.0, 6400000.0, 0.0, metre);
    EXPECT_FALSE(prolate.Derive());
    ExpectUntouched(prolate, 6000000.0, 6400000.0, 0.0);
    // A real one still derives afterwards.
    prolate.semiMinorAxis = 5990000.0;
    EXPECT_TRUE(prolate.Derive());
    EXPECT_TRUE(prolate.inverseFlatteningFilledIn);
}

} // namespace
