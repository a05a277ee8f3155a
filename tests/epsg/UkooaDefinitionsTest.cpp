#include "survey/UkooaDefinitions.h"

#include "survey/UkooaGeodeticData.h"
#include "tests/support/epsg/EpsgDataset.h"
#include "tests/support/epsg/TestProjections.h"

#include <gtest/gtest.h>

namespace {

using namespace Domain;

UkooaGeodeticData ProjectedData(EpsgTest::EpsgDataset& dataset, int crsCode) {
    UkooaGeodeticData data;
    data.projectedCrs = dataset.GetCrs(crsCode);
    data.projection = dataset.GetProjection(crsCode);
    return data;
}

TEST(UkooaDefinitionsTest, ProjectionTypeNames) {
    const std::pair<int, const char*> names[] = {
        {1, "UTM North"},
        {2, "UTM South"},
        {3, "TM North Oriented"},
        {4, "TM South Oriented"},
        {5, "Lambert conic 1 parallel"},
        {6, "Lambert conic 2 parallels"},
        {7, "Mercator"},
        {8, "Cassini-Soldner"},
        {9, "Skew Orthomorphic"},
        {10, "Stereographic"},
        {11, "New Zealand Map Grid"},
        {12, "Other"},
        {13, "American Polyconic"},
        {0, ""},
        {14, ""},
        {-1, ""},
    };
    for (const auto& [code, name] : names)
        EXPECT_EQ(UkooaProjectionTypeName(code), name) << code;
}

// One current projected CRS of the dataset for each projection method the UKOOA codes name.
TEST(UkooaDefinitionsTest, ProjectionCodesOfTheDatasetsMethods) {
    EpsgTest::EpsgDataset dataset;
    const std::pair<int, int> systems[] = {
        {32631, 1},  // WGS 84 / UTM zone 31N
        {32731, 2},  // WGS 84 / UTM zone 31S, false northing 10,000,000
        {27700, 3},  // OSGB36 / British National Grid
        {2046, 4},   // Hartebeesthoek94 / Lo15, south oriented
        {2062, 5},   // Lambert conic conformal (1SP)
        {2154, 6},   // RGF93 v1 / Lambert-93
        {3395, 7},   // WGS 84 / World Mercator (1SP)
        {3388, 7},   // Mercator (2SP)
        {2066, 8},   // Cassini-Soldner
        {3375, 9},   // GDM2000 / Peninsula RSO, Hotine variant A
        {2056, 9},   // CH1903+ / LV95, Hotine variant B
        {32761, 10}, // WGS 84 / UPS South, polar stereographic variant A
        {3031, 10},  // variant B
        {2985, 10},  // variant C
        {27200, 11}, // NZGD49 / New Zealand Map Grid
        {5472, 13},  // American Polyconic
        {28992, 12}, // Amersfoort / RD New, oblique stereographic
        {2964, 12},  // Albers equal area
        {3857, 12},  // Popular visualisation pseudo-Mercator
    };
    for (const auto& [crs, code] : systems)
        EXPECT_EQ(UkooaProjectionCode(ProjectedData(dataset, crs)), code) << crs;
}

TEST(UkooaDefinitionsTest, TransverseMercatorByNameAndFalseNorthing) {
    EpsgTest::EpsgDataset dataset;
    const Domain::EPSG::Crs& base = *dataset.GetCrs(32631);
    const std::tuple<const char*, double, int> cases[] = {
        {"U.T.M. zone 31N", 0.0, 1},     {"utm 31", 0.0, 1},
        {"UTM zone 31S", 10000000.0, 2}, {"UTM zone 31N", -1.0, 1},
        {"Gauss-Kruger zone 3", 0.0, 3}, {"Transverse Mercator", 5000.0, 3},
    };
    for (const auto& [name, falseNorthing, code] : cases) {
        Domain::EPSG::CoordinateOperation conversion(1, name, Domain::EPSG::ConversionOperation,
                                                     base.conversion->method);
        Domain::EPSG::Crs crs(1, "test", Domain::EPSG::CrsType::Projected);
        crs.conversion = &conversion;
        auto projection = EpsgTest::MakeProjection(9807, *base.Datum()->ellipsoid, {{8807, falseNorthing}});
        UkooaGeodeticData data;
        data.projectedCrs = &crs;
        data.projection = projection.get();
        EXPECT_EQ(UkooaProjectionCode(data), code) << name;
    }
}

TEST(UkooaDefinitionsTest, NoProjectionIsOther) {
    EpsgTest::EpsgDataset dataset;
    UkooaGeodeticData data;
    EXPECT_EQ(UkooaProjectionCode(data), 12);
    data.projectedCrs = dataset.GetCrs(32631);
    EXPECT_EQ(UkooaProjectionCode(data), 12) << "a projected CRS without its projection";
    data.projectedCrs = dataset.GetCrs(4326);
    data.projection = dataset.GetProjection(32631);
    EXPECT_EQ(UkooaProjectionCode(data), 12) << "a geographic CRS";
}

} // namespace
