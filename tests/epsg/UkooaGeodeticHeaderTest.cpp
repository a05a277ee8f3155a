#include "survey/P698FileBuilder.h"
#include "survey/UkooaFileBuilder.h"

#include "tests/support/epsg/EpsgDataset.h"
#include "tests/survey/RecordingWriter.h"
#include "tests/survey/UkooaRecordLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The geodetic headers of the three formats, and the bin-grid and EPSG records of P6/98, on Debian's EPSG
// dataset. Values are the geodetic texts checked on their own elsewhere (printed by Python from proj.db);
// the record layouts are put together here from the formats' columns.
namespace {

using namespace Domain;
using EPSG::CoordinateOperation;
using Lines = std::vector<std::string>;
using SurveyTest::Blanks;
using SurveyTest::RecordingWriter;

std::string P190(const std::string& code, const std::string& caption, const std::string& value) {
    return SurveyTest::HeaderRecordLine(5, code, caption, value);
}
std::string SPS(const std::string& code, const std::string& caption, const std::string& value) {
    return SurveyTest::HeaderRecordLine(4, code, caption, value);
}
std::string P698(const std::string& code, const std::string& caption, const std::string& value) {
    return SurveyTest::HeaderRecordLine(6, code, caption, value);
}
std::string Comment(const std::string& code, const std::string& text) {
    const std::string line = code + " " + text;
    return line + Blanks(80 - line.size());
}

const std::string ED50Text = "ED50        Internationa 6378388.000 297.0000000";
const std::string Shift18 = " -89.5 -93.8-123.1 0.000 0.000-0.156 1.2000000";
const std::string NoShift = "   0.0   0.0   0.0 0.000 0.000 0.000 0.0000000";
const std::string Metres = "1Metres                   1.000000000000";
const std::string Vertical = "Mean Sea Level          MSL                     ";

class UkooaGeodeticHeaderTest : public ::testing::Test {
protected:
    // ED50 / UTM zone 31N, shifted to WGS 84 by ED50 to WGS 84 (18), heights in metres above MSL.
    UkooaGeodeticData ED50Utm31() {
        UkooaGeodeticData data;
        data.surveyDatum = dataset.GetCrs(4230);
        data.projectedCrs = dataset.GetCrs(23031);
        data.projection = dataset.GetProjection(23031);
        data.surveyTransformation = dataset.GetOperation(1311);
        data.verticalDatumName = "Mean Sea Level";
        data.verticalDatumText = "MSL";
        data.heightUnitName = "Metres";
        data.comments = {"POSITIONS FROM DGPS"};
        return data;
    }

    // A survey on the geodetic CRS, projected by the projected CRS, without a shift.
    UkooaGeodeticData Projected(int geodetic, int projected) {
        UkooaGeodeticData data;
        data.surveyDatum = dataset.GetCrs(geodetic);
        data.projectedCrs = dataset.GetCrs(projected);
        data.projection = dataset.GetProjection(projected);
        return data;
    }

    Lines Write(int type, const UkooaGeodeticData& data, bool expectSound = true) {
        RecordingWriter writer;
        const auto builder = UkooaFileBuilder::Create(type, &writer, {});
        EXPECT_EQ(builder->WriteGeodeticHeader(data), expectSound) << builder->GetErrorsText();
        errors = builder->GetErrors();
        return writer.lines;
    }

    EpsgTest::EpsgDataset dataset;
    Lines errors;
};

TEST_F(UkooaGeodeticHeaderTest, P190) {
    EXPECT_EQ(Write(PxP190File, ED50Utm31()),
              (Lines{
                  P190("H1400", "GEODETIC DATUM AS SURVEYED", ED50Text),
                  P190("H1401", "DATUM SHIFT SURVEY TO WGS84", Shift18),
                  P190("H1500", "GEODETIC DATUM AS PLOTTED", ED50Text),
                  P190("H1501", "DATUM SHIFT PLOT TO WGS84", Shift18),
                  P190("H1510", "TOWNSHIP SYSTEM", "N/A"),
                  P190("H1600", "DATUM SHIFT SURVEY TO PLOT", NoShift),
                  P190("H1700", "VERTICAL DATUM", Vertical),
                  Comment("H2600", "POSITIONS FROM DGPS"),
                  P190("H1800", "PROJECTION TYPE", "001 UTM North"),
                  P190("H1810", "TOWNSHIP RELATIVE COORDS", "N/A"),
                  P190("H1900", "PROJECTION ZONE", "31N"),
                  P190("H1910", "TOWNSHIP PRINCIPLE MERIDIAN", "N/A"),
                  P190("H2000", "GRID UNITS", Metres),
                  P190("H2001", "HEIGHT UNITS", Metres),
                  P190("H2002", "ANGULAR UNITS", "1Degrees"),
                  P190("H2200", "LONGITUDE OF CM", "  3 0 0.000E"),
                  P190("H2301", "GRID ORIGIN (LAT, LON)", "  0 0 0.000N  3 0 0.000E"),
                  P190("H2302", "GRID ORIGIN (E, N)", "  500000.00E       0.00N"),
                  P190("H2401", "SCALE FACTOR", "0.9996000000"),
                  P190("H2402", "SCALE ORIGIN (LAT, LON)", "  0 0 0.000N  3 0 0.000E"),
              }));
}

// Standard parallels (RGF93 / Lambert-93) and the skew orthomorphic angles (GDM2000 / Peninsula RSO), and
// no central meridian for the latter.
TEST_F(UkooaGeodeticHeaderTest, P190OptionalRecords) {
    const Lines lambert = Write(PxP190File, Projected(4326, 2154));
    EXPECT_EQ(lambert[14], P190("H2100", "LATITUDE STANDARD PARALLELS", " 49 0 0.000N 44 0 0.000N"));
    EXPECT_EQ(lambert[15], P190("H2200", "LONGITUDE OF CM", "  3 0 0.000E"));

    const Lines rso = Write(PxP190File, Projected(4742, 3375));
    ASSERT_GE(rso.size(), 19u);
    EXPECT_EQ(Lines(rso.begin() + 14, rso.begin() + 19),
              (Lines{
                  P190("H2301", "GRID ORIGIN (LAT, LON)", "  4 0 0.000N10215 0.000E"),
                  P190("H2302", "GRID ORIGIN (E, N)", "  804671.00E       0.00N"),
                  P190("H2401", "SCALE FACTOR", "0.9998400000"),
                  P190("H2402", "SCALE ORIGIN (LAT, LON)", "  4 0 0.000N10215 0.000E"),
                  P190("H2507", "BEARING OF INITIAL LINE", "323 132.8673"),
              }));
    EXPECT_EQ(rso[19], P190("H2509", "ANGLE SKEW TO RECTIFIED", " 365211.6315"));
}

// Without the shift to WGS 84 the records say "N/A" and the datum transformation comments follow.
TEST_F(UkooaGeodeticHeaderTest, AMissingShiftIsDescribedInComments) {
    UkooaGeodeticData data = ED50Utm31();
    data.surveyTransformation = nullptr;
    data.transformations = {dataset.GetOperation(1311)};
    const Lines lines = Write(PxP190File, data);
    EXPECT_EQ(lines[1], P190("H1401", "DATUM SHIFT SURVEY TO WGS84", "N/A"));
    EXPECT_EQ(Lines(lines.end() - 5, lines.end()),
              (Lines{
                  Comment("H2600", "Survey datum is European Datum 1950"),
                  Comment("H2600", "Datum transformation from ED50 to WGS 84:"),
                  Comment("H2600", "Rotation convention: Position Vector transformation (geog2D domain)"),
                  Comment("H2600", R"(    dX     dY     dZ    rX"    rY"    rZ" scale(ppm))"),
                  Comment("H2600", " -89.5  -93.8 -123.1  0.000  0.000 -0.156  1.2000000"),
              }));
}

TEST_F(UkooaGeodeticHeaderTest, SPS) {
    const Lines expected = {
        SPS("H12", "Geodetic datum, spheroid", ED50Text),
        SPS("H13", "Spare", ";"),
        SPS("H14", "Geodetic datum parameters", " -89.500 -93.800-123.100 0.000 0.000-0.156 1.200"),
        SPS("H15", "Spare", ";"),
        SPS("H16", "Spare", ";"),
        SPS("H17", "Vertical datum description", "Mean Sea Level          MSL;"),
        Comment("H26", "POSITIONS FROM DGPS;"),
        SPS("H18", "Projection type", "001 UTM North;"),
        SPS("H19", "Projection zone", "31N;"),
        SPS("H20", "Description of grid units", "Metres"),
        SPS("H201", "Factor to metre", "    1.00000000"),
        SPS("H220", "Long. of central meridian", "0030000.000E"),
        SPS("H231", "Grid origin (lat, lon)", "0000000.000N0030000.000E"),
        SPS("H232", "Grid coord. at origin (E, N)", "  500000.00E       0.00N"),
        SPS("H241", "Scale factor", "0.9996000000"),
        SPS("H242", "Lat., long. scale factor", "0000000.000N0030000.000E"),
    };
    EXPECT_EQ(Write(PxSPS1File, ED50Utm31()), expected);
    EXPECT_EQ(Write(PxSPS2File, ED50Utm31()), expected);

    // A projection without a zone has no H19 record; standard parallels are zero-filled.
    const Lines lambert = Write(PxSPS2File, Projected(4326, 2154));
    EXPECT_EQ(lambert[6], SPS("H18", "Projection type", "006 Lambert conic 2 parallels;"));
    EXPECT_EQ(lambert[7], SPS("H20", "Description of grid units", "Metres"));
    EXPECT_EQ(lambert[9], SPS("H210", "Lat of standard parallel(s)", "0490000.000N0440000.000N"));
}

const Lines P698Geodetics = {
    P698("H0300", "Geodetic Datum Name", "ED50"),
    P698("H0400", "Ellipsoid-Axis-Inv Flat", "Internationa 6378388.000 297.0000000"),
    P698("H0500", "Projection Method", "001 UTM North"),
    P698("H0510", "Projection Zone Name", "31N"),
    P698("H0530", "Lon of CM (dms E/W)", "  3 0 0.000E"),
    P698("H0540", "Map Grid Origin (dms N/E)", "   0 0 0.000N    3 0 0.000E"),
    P698("H0550", "Map Grid Origin (E,N)", "   500000.00E         0.00N"),
    P698("H0560", "Map Grid Scale Factor", "0.9996000000"),
    P698("H0570", "Lat/Lon of Sc Fact (dms)", "   0 0 0.000N    3 0 0.000E"),
    P698("H0600", "Descr of Linear Units", "1 Metres" + Blanks(18) + " 1.000000000000"),
    P698("H0700", "Descr of Angular Units", "1  Degrees"),
};

// Without a bin grid the geodetic records end with H0700.
TEST_F(UkooaGeodeticHeaderTest, P698) {
    EXPECT_EQ(Write(P698FileBuilder::FileType, ED50Utm31()), P698Geodetics);
}

class P698BinGridTest : public UkooaGeodeticHeaderTest {
protected:
    P698BinGridTest() : method(1049, "P6 I = J+90 seismic bin grid transformation") {}

    // A bin grid whose values the dataset would hold in mixed units: a width in feet, the bearing in
    // sexagesimal degrees (20.3015 is 20°30'15").
    CoordinateOperation BinGrid() {
        const EPSG::UnitOfMeasure* bin = dataset.GetUnit(1024);
        const EPSG::UnitOfMeasure* metre = dataset.GetUnit(9001);
        CoordinateOperation grid(1, "Test bin grid", EPSG::ConversionOperation, &method);
        grid.parameters = {{8733, 1.0, bin},
                           {8734, 1.0, bin},
                           {8735, 456000.0, metre},
                           {8736, 6450000.0, metre},
                           {8737, 1.0, dataset.GetUnit(9201)},
                           {8738, 12.5, metre},
                           {8739, 82.0, dataset.GetUnit(9002)},
                           {8740, 20.3015, dataset.GetUnit(9110)},
                           {8741, 1.0, bin},
                           {8742, 2.0, bin}};
        return grid;
    }

    Lines BinGridLines(const CoordinateOperation& grid, UkooaGeodeticData data, bool expectSound = true) {
        data.binGrid = &grid;
        data.binGridNodeI = 10.5;
        data.binGridNodeJ = 20.25;
        const Lines lines = Write(P698FileBuilder::FileType, data, expectSound);
        const auto first = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.starts_with("H0800"); });
        return Lines(first, lines.end());
    }

    EPSG::OperationMethod method;
};

TEST_F(P698BinGridTest, ValuesInTheUnitsTheRecordsState) {
    const CoordinateOperation grid = BinGrid();
    EXPECT_EQ(BinGridLines(grid, ED50Utm31()),
              (Lines{
                  P698("H0800", "Bin Grid Origin (Io,Jo)", "     1.0000      1.0000"),
                  P698("H0900", "Bin Grid Origin (E,N)", "   456000.00E   6450000.00N"),
                  P698("H1000", "Scale Factor at (I,J)", "1.0000000000     10.5000     20.2500"),
                  P698("H1100", "Nom Bin Width on I axis", " 12.5000"),
                  P698("H1150", "Nom Bin Width on J axis", " 24.9936"), // 82 feet
                  P698("H1200", "Grid Bear J axis (dms)", "  203015.000"),
                  P698("H1300", "Bin Node Increment I axis", "    1.000"),
                  P698("H1350", "Bin Node Increment J axis", "    2.000"),
              }));

    // A grid in US survey feet: lengths in feet, as H0600 states.
    UkooaGeodeticData feet = Projected(4267, 32040);
    feet.gridUnitFactor = 0.304800609601219;
    const Lines lines = BinGridLines(grid, feet);
    EXPECT_EQ(lines[1], P698("H0900", "Bin Grid Origin (E,N)", "  1496060.00E  21161375.00N"));
    EXPECT_EQ(lines[3], P698("H1100", "Nom Bin Width on I axis", " 41.0104"));
    EXPECT_EQ(lines[4], P698("H1150", "Nom Bin Width on J axis", " 81.9998"));
}

TEST_F(P698BinGridTest, BearingsAndMissingValues) {
    const struct {
        double value;
        int unit;
        const char* text;
    } bearings[] = {
        {90.5, 9102, "  9030 0.000"},
        {-30.0, 9102, " 330 0 0.000"},                             // a bearing is taken into 0 to 360
        {10.0 + 59.0 / 60 + 59.9996 / 3600, 9102, "  11 0 0.000"}, // seconds that print as 60 carry
        {359.99999999, 9102, "   0 0 0.000"},
        {0.5, 9101, "  283852.403"}, // radians
    };
    for (const auto& b : bearings) {
        CoordinateOperation grid = BinGrid();
        grid.parameters[7] = {8740, b.value, dataset.GetUnit(b.unit)};
        EXPECT_EQ(BinGridLines(grid, ED50Utm31())[5], P698("H1200", "Grid Bear J axis (dms)", b.text))
            << b.value;
    }

    // A parameter the grid lacks counts as 0; one that cannot be converted is "N/A" and reported.
    CoordinateOperation grid = BinGrid();
    grid.parameters.erase(grid.parameters.begin() + 4);
    grid.parameters[6] = {8740, 20.6015, dataset.GetUnit(9110)};
    const Lines lines = BinGridLines(grid, ED50Utm31(), false);
    EXPECT_EQ(lines[2], P698("H1000", "Scale Factor at (I,J)", "0.0000000000     10.5000     20.2500"));
    EXPECT_EQ(lines[5], P698("H1200", "Grid Bear J axis (dms)", "N/A"));
    EXPECT_EQ(errors,
              Lines{"Geodetic value not available: Test bin grid: Map grid bearing of bin grid J-axis "
                    "(8740) cannot be put in the unit of its record"});
}

// Each bin-grid number read back from its own columns (the value starts at column 33) when it holds the
// widest value of its format; a value that needs more columns loses decimals, and one too wide even so is
// reported.
TEST_F(P698BinGridTest, WidestValuesKeepTheirColumns) {
    const EPSG::UnitOfMeasure* bin = dataset.GetUnit(1024);
    const EPSG::UnitOfMeasure* metre = dataset.GetUnit(9001);
    CoordinateOperation grid(1, "Test bin grid", EPSG::ConversionOperation, &method);
    grid.parameters = {
        {8733, 999999.9999, bin},    {8734, -99999.9999, bin},           {8735, 999999999.99, metre},
        {8736, -99999999.99, metre}, {8737, 1.0, dataset.GetUnit(9201)}, {8738, 999.9999, metre},
        {8739, -99.9999, metre},     {8740, 0.0, dataset.GetUnit(9102)}, {8741, 99999.999, bin},
        {8742, -9999.999, bin}};
    UkooaGeodeticData data = ED50Utm31();
    data.binGrid = &grid;
    data.binGridNodeI = -99999.9999;
    data.binGridNodeJ = 1234567.2346; // printed with three decimals
    const Lines all = Write(P698FileBuilder::FileType, data);
    const Lines lines(
        std::find_if(all.begin(), all.end(), [](const auto& l) { return l.starts_with("H0800"); }),
        all.end());
    ASSERT_EQ(lines.size(), 8u);
    const struct {
        size_t line;
        size_t first;
        size_t last;
        double value;
    } columns[] = {
        {0, 33, 43, 999999.9999},  {0, 45, 55, -99999.9999}, {1, 33, 44, 999999999.99},
        {1, 47, 58, -99999999.99}, {2, 33, 44, 1.0},         {2, 46, 56, -99999.9999},
        {2, 58, 68, 1234567.235},  {3, 33, 40, 999.9999},    {4, 33, 40, -99.9999},
        {6, 33, 41, 99999.999},    {7, 33, 41, -9999.999},
    };
    for (const auto& c : columns) {
        const std::string text = lines[c.line].substr(c.first - 1, c.last - c.first + 1);
        EXPECT_EQ(std::stod(text), c.value) << lines[c.line];
        EXPECT_NE(text.back(), ' ') << lines[c.line]; // right-aligned in its columns, not moved
    }

    data.binGridNodeJ = 123456789012.0;
    Write(P698FileBuilder::FileType, data, false);
    EXPECT_EQ(errors, Lines{"A value does not fit its columns in the record: 123456789012"});
}

TEST_F(UkooaGeodeticHeaderTest, EpsgRecords) {
    RecordingWriter writer;
    const auto p698 = UkooaFileBuilder::Create(P698FileBuilder::FileType, &writer, {});
    EXPECT_TRUE(p698->WriteEpsgHeader({dataset.GetCrs(23031), "IOGP (EPSG) 12.047"}));
    EPSG::Crs unnumbered(0, "Local grid", EPSG::CrsType::Projected);
    EXPECT_TRUE(p698->WriteEpsgHeader({&unnumbered, "12.047"}));
    EXPECT_TRUE(p698->WriteEpsgHeader({nullptr, "12.047"}));
    for (const int type : {PxP190File, PxSPS1File, PxSPS2File}) {
        const auto other = UkooaFileBuilder::Create(type, &writer, {});
        EXPECT_TRUE(other->WriteEpsgHeader({dataset.GetCrs(23031), "IOGP (EPSG) 12.047"}));
    }
    EXPECT_EQ(writer.lines, (Lines{
                                P698("H8002", "EPSG Projected CS Name", "ED50 / UTM zone 31N"),
                                P698("H8003", "EPSG Projected CS Code", "23031"),
                                P698("H8006", "EPSG Database Version", "12.047"),
                            }));
}

// What cannot be worked out is still written as "N/A", and the write says so.
TEST_F(UkooaGeodeticHeaderTest, ValuesThatCannotBeWorkedOutAreReported) {
    const Lines lines = Write(PxP190File, {}, false);
    EXPECT_EQ(lines[0], P190("H1400", "GEODETIC DATUM AS SURVEYED", "N/A"));
    EXPECT_EQ(errors, Lines{"Geodetic value not available: No survey datum"});

    RecordingWriter writer;
    const auto builder = UkooaFileBuilder::Create(PxSPS1File, &writer, {});
    UkooaHeaderData header;
    header.geodetics = ED50Utm31();
    header.headerLines = {"H99 AS GIVEN"};
    header.comments = {"LAST"};
    EXPECT_TRUE(builder->WriteHeader(header));
    // 14 survey records, 16 geodetic records, the header line and the comment.
    ASSERT_EQ(writer.lines.size(), 32u);
    EXPECT_EQ(writer.lines[14], SPS("H12", "Geodetic datum, spheroid", ED50Text));
    EXPECT_EQ(writer.lines[30], "H99 AS GIVEN" + Blanks(68));
    EXPECT_EQ(writer.lines[31], Comment("H26", "LAST"));
}

} // namespace
