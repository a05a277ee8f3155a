#include "survey/epsg/Projection.h"

#include "survey/epsg/EpsgEntities.h"
#include "survey/epsg/ParameterDetails.h"
#include "tests/support/epsg/EpsgDataset.h"

#include <gtest/gtest.h>

#include <numbers>
#include <stdexcept>

namespace {

using namespace Domain::EPSG;

double Radians(double degrees, double minutes = 0.0) {
    return (degrees + minutes / 60.0) * std::numbers::pi / 180.0;
}

// Gives fixed grid values in metres, or throws.
class FixedProjection final : public Projection {
public:
    FixedProjection(double first, double second, bool throws = false)
        : first(first), second(second), throws(throws) {}
    int Project(double, double, double& e, double& n, int mode, double&, double&) const override {
        if (throws)
            throw std::runtime_error("no such point");
        e = first;
        n = second;
        return mode == 1 ? 7 : 0;
    }
    double OriginLatitude() const override { return 0.25; }
    double OriginLongitude() const override { return -0.5; }

private:
    double first;
    double second;
    bool throws;
};

struct Projected {
    double easting = 0.0;
    double northing = 0.0;
    int result = 0;
};

Projected ConvertDegrees(const Projection& p, double latitude, double longitude) {
    Projected out;
    double extra1 = 0.0;
    double extra2 = 0.0;
    out.result = p.Convert(Radians(latitude), Radians(longitude), out.easting, out.northing, extra1, extra2);
    return out;
}

class ProjectionTest : public ::testing::Test {
protected:
    EpsgTest::EpsgDataset dataset;
};

// The worked examples of IOGP Guidance Note 7-2: OSGB36 / British National Grid at 50°30'N 0°30'E gives
// E 577274.99 m, N 69740.50 m; NAD27 / Texas South Central at 28°30'N 96°W gives E 2963503.91 and N 254759.80
// US survey feet, its parameters being sexagesimal and its grid in feet.
TEST_F(ProjectionTest, PublishedExamplesComeOutInTheUnitOfTheGrid) {
    const Projected bng = ConvertDegrees(*dataset.GetProjection(27700), 50.5, 0.5);
    EXPECT_NE(bng.result, 0);
    EXPECT_NEAR(bng.easting, 577274.99, 0.01);
    EXPECT_NEAR(bng.northing, 69740.50, 0.01);
    const Projected texas = ConvertDegrees(*dataset.GetProjection(32040), 28.5, -96.0);
    EXPECT_NE(texas.result, 0);
    EXPECT_NEAR(texas.easting, 2963503.91, 0.005);
    EXPECT_NEAR(texas.northing, 254759.80, 0.005);
}

TEST_F(ProjectionTest, OriginAndParameters) {
    const Projection& utm = *dataset.GetProjection(32631);
    EXPECT_EQ(utm.GetOriginLatitude(), 0.0);
    EXPECT_NEAR(utm.GetOriginLongitude(), Radians(3.0), 1e-15) << "the dataset gives the degree to 15 digits";
    EXPECT_TRUE(utm.HasParameter(8805));
    EXPECT_EQ(utm.GetParameter(8805), 0.9996);
    EXPECT_FALSE(utm.HasParameter(8823));
    EXPECT_EQ(utm.GetParameter(8823), 0.0);
    const Projection& lambert93 = *dataset.GetProjection(2154);
    EXPECT_NEAR(lambert93.GetOriginLatitude(), Radians(46.5), 4e-16);
    EXPECT_NEAR(lambert93.GetParameter(8824), Radians(44.0), 4e-16);
}

TEST_F(ProjectionTest, GridValuesFollowTheUnitOfTheCrsAxis) {
    const CoordinateSystem feet(1, "feet",
                                {CoordinateAxis(1, "Easting", dataset.GetUnit(9002)),
                                 CoordinateAxis(2, "Northing", dataset.GetUnit(9002))});
    Crs crs(1, "in feet", CrsType::Projected);
    crs.coordinateSystem = &feet;
    FixedProjection projection(304.8, 609.6);
    projection.crs = &crs;
    Projected out = ConvertDegrees(projection, 1.0, 2.0);
    EXPECT_EQ(out.result, 7);
    EXPECT_NEAR(out.easting, 1000.0, 1e-9);
    EXPECT_NEAR(out.northing, 2000.0, 1e-9);

    crs.coordinateSystem = nullptr;
    out = ConvertDegrees(projection, 1.0, 2.0);
    EXPECT_EQ(out.easting, 304.8);
    EXPECT_EQ(out.northing, 609.6);
    projection.crs = nullptr;
    EXPECT_EQ(ConvertDegrees(projection, 1.0, 2.0).easting, 304.8);
}

TEST_F(ProjectionTest, FailuresGiveZero) {
    FixedProjection throwing(1.0, 2.0, true);
    EXPECT_EQ(ConvertDegrees(throwing, 1.0, 2.0).result, 0);

    const UnitOfMeasure noFactor(9999, "no factor", UnitType::Length, 0.0, 0.0);
    const CoordinateSystem broken(1, "broken", {CoordinateAxis(1, "Easting", &noFactor)});
    Crs crs(1, "broken", CrsType::Projected);
    crs.coordinateSystem = &broken;
    FixedProjection projection(304.8, 609.6);
    projection.crs = &crs;
    EXPECT_EQ(ConvertDegrees(projection, 1.0, 2.0).result, 0);

    // The test projections compute the transverse Mercator and Lambert methods only.
    EXPECT_EQ(ConvertDegrees(*dataset.GetProjection(2056), 46.9, 7.4).result, 0);
}

TEST_F(ProjectionTest, ParameterDetailsListAnOperationsParametersAsStored) {
    std::vector<ParmDetail> details{{"old", 1, 2.0, nullptr}};
    GetParameterDetails(*dataset.GetOperation(16031), details);
    ASSERT_EQ(details.size(), 5u);
    EXPECT_EQ(details[1].name, "Longitude of natural origin");
    EXPECT_EQ(details[1].code, 8802);
    EXPECT_EQ(details[1].value, 3.0);
    EXPECT_EQ(details[1].unit, dataset.GetUnit(9102));
    EXPECT_EQ(details[4].name, "False northing");

    // Hand-made: the dataset as PROJ ships it holds no bin grid.
    const OperationMethod binGridMethod(9666, "P6 I = J+90 seismic bin grid transformation");
    CoordinateOperation binGrid(1, "bin grid", ConversionOperation, &binGridMethod);
    for (int code = 8733; code <= 8742; ++code)
        binGrid.parameters.push_back({code, code * 0.5, dataset.GetUnit(code == 8740 ? 9102 : 9001)});
    GetParameterDetails(binGrid, details);
    ASSERT_EQ(details.size(), 10u);
    EXPECT_EQ(details[0].name, "Bin grid origin I");
    EXPECT_EQ(details[7].name, "Map grid bearing of bin grid J-axis");
    EXPECT_EQ(details[7].value, 8740 * 0.5);
    EXPECT_EQ(details[7].unit, dataset.GetUnit(9102));
    EXPECT_EQ(details[9].code, 8742);
}

} // namespace
