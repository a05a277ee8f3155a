#include "survey/UkooaGeodeticsStrings.h"

#include "survey/ParmStringsRot7.h"
#include "tests/support/LocaleGuard.h"
#include "tests/support/epsg/EpsgDataset.h"
#include "tests/support/epsg/TestProjections.h"

#include <gtest/gtest.h>

#include <numbers>

// Expected texts were printed by Python's printf-style operator from proj.db's values (read with the sqlite3
// module, converted by the published unit definitions, angles split into degrees, minutes and seconds with
// decimal arithmetic), except where a comment says otherwise.
namespace {

using namespace Domain;
using EPSG::CoordinateOperation;
using EPSG::Crs;

constexpr const char* NA = "N/A";

class UkooaGeodeticsStringsTest : public ::testing::Test {
protected:
    // A survey on the geodetic CRS, projected by the projected CRS (0: none), shifted to WGS 84 by the
    // transformation (0: none).
    UkooaGeodeticData Data(int geodetic, int projected = 0, int transformation = 0) {
        UkooaGeodeticData data;
        data.surveyDatum = dataset.GetCrs(geodetic);
        if (projected) {
            data.projectedCrs = dataset.GetCrs(projected);
            data.projection = dataset.GetProjection(projected);
        }
        if (transformation)
            data.surveyTransformation = dataset.GetOperation(transformation);
        return data;
    }

    // A WGS 84 survey on a hand-made projection of the method, named `name`.
    UkooaGeodeticsStrings HandMade(int method, std::map<int, double> parameters,
                                   const char* name = "Test grid") {
        EPSG::Ellipsoid& wgs84 = *dataset.GetEllipsoid(7030);
        EXPECT_TRUE(wgs84.Derive());
        const EPSG::OperationMethod m(method, "method");
        const CoordinateOperation conversion(1, name, EPSG::ConversionOperation, &m);
        Crs crs(1, "Test / Test grid", EPSG::CrsType::Projected);
        crs.baseCrs = dataset.GetCrs(4326);
        crs.conversion = &conversion;
        auto projection = EpsgTest::MakeProjection(method, wgs84, std::move(parameters));
        UkooaGeodeticData data = Data(4326);
        data.projectedCrs = &crs;
        data.projection = projection.get();
        return UkooaGeodeticsStrings(data);
    }

    EpsgTest::EpsgDataset dataset;
};

TEST_F(UkooaGeodeticsStringsTest, DatumAndEllipsoidTexts) {
    struct Case {
        int crs;
        const char* name;
        const char* ellipsoidName;
        const char* datumText;
        const char* ellipsoidText;
    };
    const Case cases[] = {
        {4326, "WGS 84", "WGS 84", "WGS 84      WGS 84       6378137.000 298.2572236",
         "WGS 84       6378137.000 298.2572236"},
        {4230, "ED50", "Internationa", "ED50        Internationa 6378388.000 297.0000000",
         "Internationa 6378388.000 297.0000000"},
        {4277, "OSGB36", "Airy 1830", "OSGB36      Airy 1830    6377563.396 299.3249646",
         "Airy 1830    6377563.396 299.3249646"},
        {4171, "RGF93 v1", "GRS 1980", "RGF93 v1    GRS 1980     6378137.000 298.2572221",
         "GRS 1980     6378137.000 298.2572221"},
        // Given by a and b: 1/f is derived.
        {4267, "NAD27", "Clarke 1866", "NAD27       Clarke 1866  6378206.400 294.9786982",
         "Clarke 1866  6378206.400 294.9786982"},
        // Given in Clarke's feet: printed in metres.
        {4302, "Trinidad 190", "Clarke 1858", "Trinidad 190Clarke 1858  6378293.645 294.2606764",
         "Clarke 1858  6378293.645 294.2606764"},
    };
    for (const Case& c : cases) {
        const UkooaGeodeticsStrings s(Data(c.crs));
        EXPECT_EQ(s.surveyDatumName, c.name) << c.crs;
        EXPECT_EQ(s.surveyEllipsoidName, c.ellipsoidName) << c.crs;
        EXPECT_EQ(s.surveyDatumText, c.datumText) << c.crs;
        EXPECT_EQ(s.surveyEllipsoidText, c.ellipsoidText) << c.crs;
        // Without a plot datum the plot text is the survey text and the rest is empty.
        EXPECT_EQ(s.plotDatumText, c.datumText) << c.crs;
        EXPECT_EQ(s.plotDatumName + s.plotEllipsoidName + s.plotEllipsoidText, "") << c.crs;
        EXPECT_TRUE(s.problems.empty()) << c.crs;
    }
}

TEST_F(UkooaGeodeticsStringsTest, ProjectionTexts) {
    struct Case {
        int crs;
        const char* type;
        const char* zone;
        const char* parallels;
        const char* parallelsZero;
        const char* meridian;
        const char* meridianZero;
        const char* origin;
        const char* originZero;
        const char* originSpaced;
        const char* originEN;
        const char* originENWide;
        const char* scaleFactor;
    };
    const Case cases[] = {
        {32631, "001 UTM North", "31N", "", "", "  3 0 0.000E", "0030000.000E", "  0 0 0.000N  3 0 0.000E",
         "0000000.000N0030000.000E", "   0 0 0.000N    3 0 0.000E", "  500000.00E       0.00N",
         "   500000.00E         0.00N", "0.9996000000"},
        {23031, "001 UTM North", "31N", "", "", "  3 0 0.000E", "0030000.000E", "  0 0 0.000N  3 0 0.000E",
         "0000000.000N0030000.000E", "   0 0 0.000N    3 0 0.000E", "  500000.00E       0.00N",
         "   500000.00E         0.00N", "0.9996000000"},
        {27700, "003 TM North Oriented", NA, "", "", "  2 0 0.000W", "0020000.000W",
         " 49 0 0.000N  2 0 0.000W", "0490000.000N0020000.000W", "  49 0 0.000N    2 0 0.000W",
         "  400000.00E -100000.00N", "   400000.00E   -100000.00N", "0.9996012717"},
        // Sexagesimal parameters; no scale factor, so 1.
        {2154, "006 Lambert conic 2 parallels", NA, " 49 0 0.000N 44 0 0.000N", "0490000.000N0440000.000N",
         "  3 0 0.000E", "0030000.000E", " 4630 0.000N  3 0 0.000E", "0463000.000N0030000.000E",
         "  4630 0.000N    3 0 0.000E", "  700000.00E 6600000.00N", "   700000.00E   6600000.00N",
         "1.0000000000"},
        // Sexagesimal parameters, a grid in US survey feet.
        {32040, "006 Lambert conic 2 parallels", NA, " 2823 0.000N 3017 0.000N", "0282300.000N0301700.000N",
         " 99 0 0.000W", "0990000.000W", " 2750 0.000N 99 0 0.000W", "0275000.000N0990000.000W",
         "  2750 0.000N   99 0 0.000W", " 2000000.00E       0.00N", "  2000000.00E         0.00N",
         "1.0000000000"},
        // Skew orthomorphic, variant A: the false origin is the grid origin; no central meridian.
        {3375, "009 Skew Orthomorphic", NA, "", "", "", "", "  4 0 0.000N10215 0.000E",
         "0040000.000N1021500.000E", "   4 0 0.000N  10215 0.000E", "  804671.00E       0.00N",
         "   804671.00E         0.00N", "0.9998400000"},
    };
    for (const Case& c : cases) {
        const UkooaGeodeticsStrings s(Data(4326, c.crs));
        EXPECT_EQ(s.projectionType, c.type) << c.crs;
        EXPECT_EQ(s.projectionZone, c.zone) << c.crs;
        EXPECT_EQ(s.standardParallels, c.parallels) << c.crs;
        EXPECT_EQ(s.standardParallelsZero, c.parallelsZero) << c.crs;
        EXPECT_EQ(s.centralMeridian, c.meridian) << c.crs;
        EXPECT_EQ(s.centralMeridianZero, c.meridianZero) << c.crs;
        EXPECT_EQ(s.gridOriginLatLon, c.origin) << c.crs;
        EXPECT_EQ(s.gridOriginLatLonZero, c.originZero) << c.crs;
        EXPECT_EQ(s.gridOriginLatLonSpaced, c.originSpaced) << c.crs;
        EXPECT_EQ(s.gridOriginEN, c.originEN) << c.crs;
        EXPECT_EQ(s.gridOriginENWide, c.originENWide) << c.crs;
        EXPECT_EQ(s.scaleFactor, c.scaleFactor) << c.crs;
        EXPECT_TRUE(s.problems.empty()) << c.crs;
    }
}

// GDM2000 / Peninsula RSO: azimuth 323°01'32.86728", skew angle 323°07'48.3685" (as 360° less it).
TEST_F(UkooaGeodeticsStringsTest, SkewOrthomorphicAngles) {
    const UkooaGeodeticsStrings s(Data(4742, 3375));
    EXPECT_EQ(s.initialLineBearing, "323 132.8673");
    EXPECT_EQ(s.initialLineBearingZero, "3230132.8673");
    EXPECT_EQ(s.skewAngle, " 365211.6315");
    EXPECT_EQ(s.skewAngleZero, "0365211.6315");
    const UkooaGeodeticsStrings utm(Data(4326, 32631));
    EXPECT_EQ(utm.initialLineBearing + utm.skewAngle, "");
}

TEST_F(UkooaGeodeticsStringsTest, DatumShifts) {
    // WGS 84 needs no shift.
    UkooaGeodeticsStrings s(Data(4326, 32631));
    EXPECT_EQ(s.surveyToWgs84, "   0.0   0.0   0.0 0.000 0.000 0.000 0.0000000");
    EXPECT_EQ(s.surveyToWgs84Wide, "   0.000   0.000   0.000 0.000 0.000 0.000 0.000");
    EXPECT_EQ(s.plotToWgs84, s.surveyToWgs84);
    EXPECT_EQ(s.surveyToPlot, s.surveyToWgs84);
    EXPECT_FALSE(s.transformationsIncomplete);

    // ED50 to WGS 84 (18), position vector: rotations in arc-seconds, scale in parts per million.
    s = UkooaGeodeticsStrings(Data(4230, 23031, 1311));
    EXPECT_EQ(s.surveyToWgs84, " -89.5 -93.8-123.1 0.000 0.000-0.156 1.2000000");
    EXPECT_EQ(s.surveyToWgs84Wide, " -89.500 -93.800-123.100 0.000 0.000-0.156 1.200");
    EXPECT_EQ(s.plotToWgs84, s.surveyToWgs84);
    EXPECT_EQ(s.plotToWgs84Wide, s.surveyToWgs84Wide);
    EXPECT_EQ(s.surveyToPlot, "   0.0   0.0   0.0 0.000 0.000 0.000 0.0000000");
    EXPECT_FALSE(s.transformationsIncomplete);
    EXPECT_TRUE(s.problems.empty());

    // OSGB36 to WGS 84 (6): a scale too wide for its columns loses a decimal.
    s = UkooaGeodeticsStrings(Data(4277, 27700, 1314));
    EXPECT_EQ(s.surveyToWgs84, " 446.4-125.2 542.1 0.150 0.247 0.842-20.489000");
    EXPECT_EQ(s.surveyToWgs84Wide, " 446.448-125.157 542.060 0.150 0.247 0.842-20.49");

    // A geocentric translation.
    s = UkooaGeodeticsStrings(Data(4230, 23031, 1133));
    EXPECT_EQ(s.surveyToWgs84, " -87.0 -98.0-121.0 0.000 0.000 0.000 0.0000000");
}

// The same shift run the other way, from WGS 84 to the survey datum, prints with the opposite signs (zero
// never carries a minus sign here, unlike printf's "-0.000").
TEST_F(UkooaGeodeticsStringsTest, AShiftFromWGS84IsNegated) {
    const CoordinateOperation& forward = *dataset.GetOperation(1314);
    CoordinateOperation reverse = forward;
    reverse.source = forward.target;
    reverse.target = forward.source;
    UkooaGeodeticData data = Data(4277, 27700);
    data.surveyTransformation = &reverse;
    const UkooaGeodeticsStrings s(data);
    EXPECT_EQ(s.surveyToWgs84, "-446.4 125.2-542.1-0.150-0.247-0.84220.4890000");
    EXPECT_EQ(s.surveyToWgs84Wide, "-446.448 125.157-542.060-0.150-0.247-0.84220.489");
}

TEST_F(UkooaGeodeticsStringsTest, PlotDatumShifts) {
    // Surveyed on ED50 (shift 18), plotted on OSGB36 (shift 6): survey less plot.
    UkooaGeodeticData data = Data(4230, 27700, 1311);
    data.plotDatum = dataset.GetCrs(4277);
    data.plotTransformation = dataset.GetOperation(1314);
    UkooaGeodeticsStrings s(data);
    EXPECT_EQ(s.plotDatumName, "OSGB36");
    EXPECT_EQ(s.plotEllipsoidName, "Airy 1830");
    EXPECT_EQ(s.plotDatumText, "OSGB36      Airy 1830    6377563.396 299.3249646");
    EXPECT_EQ(s.plotEllipsoidText, "Airy 1830    6377563.396 299.3249646");
    EXPECT_EQ(s.plotToWgs84, " 446.4-125.2 542.1 0.150 0.247 0.842-20.489000");
    EXPECT_EQ(s.surveyToPlot, "-535.9  31.4-665.2-0.150-0.247-0.99821.6890000");
    EXPECT_EQ(s.surveyToPlotWide, "-535.948  31.357-665.160-0.150-0.247-0.99821.689");
    EXPECT_FALSE(s.transformationsIncomplete);

    // Surveyed on WGS 84, plotted on ED50.
    data = Data(4326, 23031);
    data.plotDatum = dataset.GetCrs(4230);
    data.plotTransformation = dataset.GetOperation(1311);
    s = UkooaGeodeticsStrings(data);
    EXPECT_EQ(s.surveyToPlot, "  89.5  93.8 123.1 0.000 0.000 0.156-1.2000000");

    // A plot datum without its shift: incomplete.
    data.plotTransformation = nullptr;
    s = UkooaGeodeticsStrings(data);
    EXPECT_EQ(s.plotToWgs84, NA);
    EXPECT_EQ(s.surveyToPlot, NA);
    EXPECT_TRUE(s.transformationsIncomplete);
    EXPECT_TRUE(s.problems.empty());
}

TEST_F(UkooaGeodeticsStringsTest, ShiftsThatCannotBePrintedAreNotAvailable) {
    // No transformation, or one that is not a Helmert method: not available, but no problem either.
    const EPSG::OperationMethod ntv2(9615, "NTv2");
    const CoordinateOperation grid(1, "grid", EPSG::TransformationOperation, &ntv2);
    for (const CoordinateOperation* operation : {static_cast<const CoordinateOperation*>(nullptr), &grid}) {
        UkooaGeodeticData data = Data(4230, 23031);
        data.surveyTransformation = operation;
        const UkooaGeodeticsStrings s(data);
        EXPECT_EQ(s.surveyToWgs84, NA);
        EXPECT_EQ(s.surveyToWgs84Wide, NA);
        EXPECT_EQ(s.plotToWgs84, NA);
        EXPECT_EQ(s.surveyToPlot, NA);
        EXPECT_TRUE(s.transformationsIncomplete);
        EXPECT_TRUE(s.problems.empty());
    }

    // A shift of other datums (OSGB36 to WGS 84 for an ED50 survey), or one with a value missing.
    UkooaGeodeticData data = Data(4230, 23031, 1314);
    UkooaGeodeticsStrings s(data);
    EXPECT_EQ(s.surveyToWgs84, NA);
    EXPECT_TRUE(s.transformationsIncomplete);
    EXPECT_EQ(s.problems,
              std::vector<std::string>{"OSGB36 to WGS 84 (6): does not run between ED50 and WGS 84"});

    CoordinateOperation partial = *dataset.GetOperation(1311);
    partial.parameters.pop_back();
    data.surveyTransformation = &partial;
    s = UkooaGeodeticsStrings(data);
    EXPECT_EQ(s.surveyToWgs84, NA);
    EXPECT_EQ(s.problems,
              std::vector<std::string>{"ED50 to WGS 84 (18): scale factor difference (8611) is missing"});
}

// Hand-made projections for what the dataset's systems do not show.
TEST_F(UkooaGeodeticsStringsTest, ProjectionParameterFallbacks) {
    const double degree = std::numbers::pi / 180.0;
    const auto strings = [this](int method, std::map<int, double> parameters,
                                const char* name = "Test grid") {
        return HandMade(method, std::move(parameters), name);
    };
    // Scale factor: 8805, else 8815, else 1.
    EXPECT_EQ(strings(9807, {{8805, 0.0}, {8815, 0.99984}}).scaleFactor, "0.9998400000");
    EXPECT_EQ(strings(9807, {{8805, 0.0}}).scaleFactor, "1.0000000000");
    EXPECT_EQ(strings(9811, {{8805, 0.5}}).scaleFactor, "") << "New Zealand Map Grid";
    // A second standard parallel that is missing stays empty.
    EXPECT_EQ(strings(9802, {{8823, -12.5 * degree}}).standardParallels, " 1230 0.000S            ");
    // The one parallel of a one-parallel Lambert conic is its latitude of origin.
    UkooaGeodeticsStrings s = strings(9801, {{8801, 52.0 * degree}, {8805, 0.99987742}});
    EXPECT_EQ(s.standardParallels, " 52 0 0.000N");
    EXPECT_EQ(s.standardParallelsZero, "0520000.000N");
    s = strings(9801, {{8805, 0.99987742}});
    EXPECT_EQ(s.standardParallels, NA);
    EXPECT_EQ(s.gridOriginEN, NA) << "a cone on the equator has no finite grid";
    EXPECT_EQ(s.problems, (std::vector<std::string>{"Test grid: Latitude of natural origin (8801) is missing",
                                                    "Test grid: the grid origin cannot be converted"}));
    // A negative azimuth of the initial line gets a full turn; missing angles are reported.
    s = strings(9812, {{8813, -90.0 * degree}, {8814, -90.0 * degree}, {8806, 1.0}, {8807, 2.0}});
    EXPECT_EQ(s.initialLineBearing, "270 0 0.0000");
    EXPECT_EQ(s.skewAngle, "450 0 0.0000");
    EXPECT_EQ(s.gridOriginEN, "       1.00E       2.00N");
    s = strings(9812, {{8806, 1.0}});
    EXPECT_EQ(s.initialLineBearing, NA);
    EXPECT_EQ(s.skewAngle, NA);
    EXPECT_EQ(s.gridOriginEN, NA);
    EXPECT_EQ(s.problems,
              (std::vector<std::string>{"Test grid: False northing (8807) is missing",
                                        "Test grid: Azimuth of initial line (8813) is missing",
                                        "Test grid: Angle from Rectified to Skew Grid (8814) is missing"}));
    // A UTM projection whose name carries no zone.
    s = strings(9807, {{8805, 0.9996}}, "U.T.M. 31");
    EXPECT_EQ(s.projectionType, "001 UTM North");
    EXPECT_EQ(s.projectionZone, NA);
    EXPECT_EQ(s.problems, std::vector<std::string>{"U.T.M. 31: no UTM zone in the name"});
}

// Seconds that round to 60 at the printed decimals carry into the minutes, and minutes into the degrees.
TEST_F(UkooaGeodeticsStringsTest, AnglesNeverReadSixty) {
    const double second = std::numbers::pi / 648000.0;
    const UkooaGeodeticsStrings s = HandMade(9812, {{8811, -(3600.0 - 0.0004) * second},
                                                    {8812, (3.0 * 3600.0 - 0.0004) * second},
                                                    {8813, (90.0 * 3600.0 - 0.00004) * second},
                                                    {8814, (30.0 * 60.0 + 0.00004) * second},
                                                    {8806, 0.0},
                                                    {8807, 0.0}});
    EXPECT_EQ(s.gridOriginLatLon, "  1 0 0.000S  3 0 0.000E");
    EXPECT_EQ(s.gridOriginLatLonZero, "0010000.000S0030000.000E");
    EXPECT_EQ(s.initialLineBearing, " 90 0 0.0000");
    EXPECT_EQ(s.skewAngleZero, "35930 0.0000") << "359 29 59.99996";
}

// The grid origin is rounded half up to two decimals before it is printed (printf alone would print the
// exact binary tie 500000.125 as 500000.12).
TEST_F(UkooaGeodeticsStringsTest, GridOriginRoundsHalvesUp) {
    const UkooaGeodeticsStrings s = HandMade(9807, {{8805, 1.0}, {8806, 500000.125}, {8807, -0.125}});
    EXPECT_EQ(s.gridOriginEN, "  500000.13E      -0.12N");
}

TEST_F(UkooaGeodeticsStringsTest, WhatCannotBeWorkedOutIsReported) {
    // A projection that cannot convert its origin (the test projections do not compute Hotine variant B).
    UkooaGeodeticsStrings s(Data(4326, 2056));
    EXPECT_EQ(s.gridOriginEN, NA);
    EXPECT_EQ(s.gridOriginENWide, NA);
    EXPECT_EQ(s.gridOriginLatLon, " 4657 8.660N  72622.500E");
    EXPECT_EQ(s.problems,
              std::vector<std::string>{"Swiss Oblique Mercator 1995: the grid origin cannot be converted"});

    // No survey datum; an ellipsoid that does not derive.
    UkooaGeodeticData data;
    s = UkooaGeodeticsStrings(data);
    EXPECT_EQ(s.surveyDatumName, "");
    EXPECT_EQ(s.surveyDatumText, NA);
    EXPECT_EQ(s.plotDatumText, NA);
    EXPECT_EQ(s.gridOriginEN, NA);
    EXPECT_EQ(s.projectionType, "012 Other");
    EXPECT_EQ(s.problems, std::vector<std::string>{"No survey datum"});

    EPSG::Ellipsoid onlyA(1, "Only A", 6378137.0, 0.0, 0.0, dataset.GetUnit(9001));
    const EPSG::GeodeticDatum datum(1, "Datum", &onlyA);
    Crs crs(1, "Odd datum", EPSG::CrsType::Geographic2D);
    crs.datum = &datum;
    data.surveyDatum = &crs;
    s = UkooaGeodeticsStrings(data);
    EXPECT_EQ(s.surveyDatumName, "Odd datum");
    EXPECT_EQ(s.surveyEllipsoidName, "Only A");
    EXPECT_EQ(s.surveyDatumText, NA);
    EXPECT_EQ(s.surveyEllipsoidText, NA);
    EXPECT_EQ(s.problems, std::vector<std::string>{"Only A: the ellipsoid's axes cannot be worked out"});
}

TEST_F(UkooaGeodeticsStringsTest, UnitAndVerticalDatumTexts) {
    // The Texas grid is in US survey feet.
    UkooaGeodeticData data = Data(4267, 32040);
    data.gridUnitFactor = 0.304800609601219;
    data.heightUnitName = "Feet";
    data.heightUnitFactor = 0.3048;
    data.verticalDatumName = "Mean Sea Level";
    data.verticalDatumText = "MSL";
    UkooaGeodeticsStrings s(data);
    EXPECT_EQ(s.gridUnits, "2Non-Metric               0.304800609601");
    EXPECT_EQ(s.gridUnitName, "Non-Metric");
    EXPECT_EQ(s.gridUnitFactor14, "    0.30480061");
    EXPECT_EQ(s.gridUnitFactor15, " 0.304800609601");
    EXPECT_EQ(s.gridOriginEN, " 2000000.00E       0.00N");
    EXPECT_EQ(s.heightUnits, "2Feet                     0.304800000000");
    EXPECT_EQ(s.verticalDatum, "Mean Sea Level          MSL                     ");

    // Converted to metres: the grid origin too.
    data.convertToMetres = true;
    s = UkooaGeodeticsStrings(data);
    EXPECT_EQ(s.gridUnits, "1Metres                   1.000000000000");
    EXPECT_EQ(s.gridOriginEN, "  609601.22E       0.00N");
    data.centimetres = true;
    s = UkooaGeodeticsStrings(data);
    EXPECT_EQ(s.gridUnits, "2Centimetres              0.010000000000");

    data = Data(4326, 32631);
    data.heightUnitName = "Metres";
    s = UkooaGeodeticsStrings(data);
    EXPECT_EQ(s.gridUnits, "1Metres                   1.000000000000");
    EXPECT_EQ(s.heightUnits, "1Metres                   1.000000000000");
}

TEST_F(UkooaGeodeticsStringsTest, TextsDoNotDependOnTheLocale) {
    const UkooaGeodeticsStrings plain(Data(4230, 23031, 1311));
    const TestSupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no locale with a comma decimal separator is installed";
    const UkooaGeodeticsStrings underComma(Data(4230, 23031, 1311));
    EXPECT_EQ(underComma.surveyDatumText, plain.surveyDatumText);
    EXPECT_EQ(underComma.surveyToWgs84, " -89.5 -93.8-123.1 0.000 0.000-0.156 1.2000000");
    EXPECT_EQ(underComma.gridOriginEN, plain.gridOriginEN);
    EXPECT_EQ(underComma.centralMeridian, "  3 0 0.000E");
    EXPECT_EQ(underComma.scaleFactor, "0.9996000000");
}

TEST(ParmStringsRot7Test, LayoutsTiesAndNegation) {
    // Exact binary ties print as printf rounds them: to even.
    HelmertParameters p{0.25, -0.75, 1.5, 0.0, 0.0, 0.0, 0.5};
    ParmStringsRot7 texts(true, false, p);
    EXPECT_EQ(texts.standard, "   0.2  -0.8   1.5 0.000 0.000 0.000 0.5000000");
    EXPECT_EQ(texts.wide, "   0.250  -0.750   1.500 0.000 0.000 0.000 0.500");
    // Negation changes the caller's record.
    ParmStringsRot7 negated(true, true, p);
    EXPECT_EQ(p.dX, -0.25);
    EXPECT_EQ(negated.standard, "  -0.2   0.8  -1.5 0.000 0.000 0.000-0.5000000");
    // Rotations through the rounded arc-second: 1 radian is 206264.80672", not 206264.80625"; printed in
    // their six columns, it keeps no decimal.
    HelmertParameters radian{0, 0, 0, 1.0 / 60, 0, 0, 0};
    EXPECT_EQ(ParmStringsRot7(true, false, radian).wide, "   0.000   0.000   0.0003437.7 0.000 0.000 0.000");
    radian.rX = 1.0;
    EXPECT_EQ(ParmStringsRot7(true, false, radian).wide, "   0.000   0.000   0.000206265 0.000 0.000 0.000");
    const ParmStringsRot7 none(false, true, p);
    EXPECT_EQ(none.standard, NA);
    EXPECT_EQ(none.wide, NA);
    EXPECT_EQ(p.dX, -0.25) << "not negated when not available";
}

} // namespace
