#include "survey/P190FileBuilder.h"

#include "tests/support/LocaleGuard.h"
#include "tests/support/TestClock.h"
#include "tests/survey/RecordingWriter.h"
#include "tests/survey/UkooaRecordLines.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <string>
#include <vector>

// P1/90 header, point and position records. Expected lines are put together from the format's columns:
// point records 1 record id, 2-13 line name, 14-16 spare, 17-19 vessel, source and other ids, 20-25 point
// number, 26-35 latitude, 36-46 longitude, 47-55 easting, 56-64 northing, 65-70 depth, 71-79 day and time;
// header records 1-5 code, 6-32 caption, 33-80 value.
namespace {

using namespace Domain;
using SurveyTest::Blanks;
using SurveyTest::RecordingWriter;

std::string Header(const std::string& code, const std::string& caption, const std::string& value) {
    return SurveyTest::HeaderRecordLine(5, code, caption, value);
}

double Radians(int sign, int degrees, int minutes, double seconds) {
    return sign * (degrees + minutes / 60.0 + seconds / 3600.0) * std::numbers::pi / 180.0;
}

UkooaFileBuilderParms Options(bool depth, bool time, int coordinateMode = 0, bool fractional = false) {
    UkooaFileBuilderParms parms;
    parms.writeDepth = depth;
    parms.writeTime = time;
    parms.coordinateMode = coordinateMode;
    parms.fractionalSeconds = fractional;
    return parms;
}

UkooaPointRecord Shot() {
    UkooaPointRecord p;
    p.recordId = 'S';
    p.lineName = "NS-2041-A";
    p.vesselId = 'V';
    p.sourceId = '1';
    p.otherId = ' ';
    p.pointNumber = 1024;
    p.latitude = Radians(1, 58, 20, 15.25);
    p.longitude = Radians(1, 2, 5, 3.1);
    p.easting = 456789.3;
    p.northing = 6467890.7;
    p.waterDepth = 123.4;
    p.time = {2024, 123, 4, 5, 6, 6.0};
    return p;
}

const std::string ShotHead = "SNS-2041-A      V1   1024";
const std::string ShotPosition = "582015.25N0020503.10E 456789.36467890.7";

struct PointCase {
    const char* what;
    UkooaFileBuilderParms parms;
    UkooaPointRecord point;
    std::string line;
    bool fits = true;
};

UkooaPointRecord With(UkooaPointRecord p, const std::function<void(UkooaPointRecord&)>& change) {
    change(p);
    return p;
}

TEST(P190RecordsTest, PointRecordColumns) {
    const TestSupport::CommaLocale locale; // numbers keep their "." whatever the locale
    const PointCase cases[] = {
        {"depth and time", Options(true, true), Shot(),
         ShotHead + ShotPosition + " 123.4" + "123040506" + " "},
        {"south and west, a negative depth", Options(true, true),
         With(Shot(),
              [](UkooaPointRecord& p) {
                  p.latitude = Radians(-1, 33, 52, 4.56);
                  p.longitude = Radians(-1, 151, 12, 26.94);
                  p.waterDepth = -12.5;
              }),
         ShotHead + "335204.56S1511226.94W" + " 456789.36467890.7" + " -12.5" + "123040506 "},
        {"seconds that round to 60 carry", Options(true, true),
         With(Shot(),
              [](UkooaPointRecord& p) {
                  p.latitude = Radians(1, 10, 59, 59.996);
                  p.longitude = Radians(-1, 179, 59, 59.999);
              }),
         ShotHead + "110000.00N1800000.00W" + " 456789.36467890.7" + " 123.4" + "123040506 "},
        {"depths beyond six columns", Options(true, true),
         With(Shot(), [](UkooaPointRecord& p) { p.waterDepth = 12345678.0; }),
         ShotHead + ShotPosition + "999999" + "123040506 "},
        {"whole depths", Options(true, true),
         With(Shot(), [](UkooaPointRecord& p) { p.waterDepth = -1234.6; }),
         ShotHead + ShotPosition + " -1235" + "123040506 "},
        {"no depth: the time stays in its columns", Options(false, true), Shot(),
         ShotHead + ShotPosition + Blanks(6) + "123040506 "},
        {"no depth, no time", Options(false, false), Shot(), ShotHead + ShotPosition + Blanks(16)},
        {"an extra value instead of the time", Options(false, false),
         With(Shot(),
              [](UkooaPointRecord& p) {
                  p.hasExtraValue = true;
                  p.extraValue = 1234.5678;
              }),
         ShotHead + ShotPosition + "        1234.568"},
        {"a short value instead of the time", Options(false, false),
         With(Shot(),
              [](UkooaPointRecord& p) {
                  p.hasShortValue = true;
                  p.shortValue = 12.34;
              }),
         ShotHead + ShotPosition + "  12.3" + Blanks(10)},
        {"an extra value after the depth needs the wide record", Options(true, false, 0, true),
         With(Shot(),
              [](UkooaPointRecord& p) {
                  p.hasExtraValue = true;
                  p.extraValue = -0.25;
              }),
         ShotHead + ShotPosition + " 123.4" + "          -0.250"},
        {"an extra value cut at column 80", Options(true, false),
         With(Shot(),
              [](UkooaPointRecord& p) {
                  p.hasExtraValue = true;
                  p.extraValue = 1234.5;
              }),
         ShotHead + ShotPosition + " 123.4" + "        12", false},
        {"line name cut, spare too long", Options(true, true),
         With(Shot(),
              [](UkooaPointRecord& p) {
                  p.lineName = "NS-2041-A-REPEAT";
                  p.spare = "ABCD";
              }),
         "SNS-2041-A-RE   V1   1024" + ShotPosition + " 123.4123040506 "},
        {"a spare field", Options(true, true), With(Shot(), [](UkooaPointRecord& p) { p.spare = "X2"; }),
         "SNS-2041-A    X2V1   1024" + ShotPosition + " 123.4123040506 "},
        {"mode 0 reduces northings beyond nine columns", Options(true, true),
         With(Shot(), [](UkooaPointRecord& p) { p.northing = 10250000.04; }),
         ShotHead + "582015.25N0020503.10E 456789.3 250000.0 123.4123040506 "},
        {"mode 1 prints them whole", Options(true, true, 1),
         With(Shot(), [](UkooaPointRecord& p) { p.northing = 10250000.5; }),
         ShotHead + "582015.25N0020503.10E 456789.3 10250000 123.4123040506 "},
        {"mode 1 keeps the decimal below", Options(true, true, 1), Shot(),
         ShotHead + ShotPosition + " 123.4123040506 "},
        {"mode 2 prints whole numbers", Options(true, true, 2), Shot(),
         ShotHead + "582015.25N0020503.10E   456789  6467891 123.4123040506 "},
        {"fractional seconds carry into the next year", Options(true, true, 0, true),
         With(Shot(), [](UkooaPointRecord& p) { p.time = {2023, 365, 23, 59, 59, 59.9999996}; }),
         ShotHead + ShotPosition + " 123.4" + "001000000.000000"},
        {"fractional seconds", Options(true, true, 0, true),
         With(Shot(), [](UkooaPointRecord& p) { p.time = {2024, 60, 12, 0, 7, 7.1234564}; }),
         ShotHead + ShotPosition + " 123.4" + "060120007.123456"},
        {"an easting beyond nine columns", Options(true, true),
         With(Shot(), [](UkooaPointRecord& p) { p.easting = 12345678.9; }),
         (ShotHead + "582015.25N0020503.10E12345678.96467890.7 123.4123040506").substr(0, 80), false},
        {"a point number beyond six columns", Options(true, true),
         With(Shot(), [](UkooaPointRecord& p) { p.pointNumber = 1234567; }),
         ("SNS-2041-A      V1 1234567" + ShotPosition + " 123.4123040506").substr(0, 80), false},
        {"an absent latitude", Options(true, true),
         With(Shot(), [](UkooaPointRecord& p) { p.latitude = std::numeric_limits<double>::quiet_NaN(); }), "",
         false},
    };
    for (const PointCase& c : cases) {
        RecordingWriter writer;
        const auto builder = UkooaFileBuilder::Create(PxP190File, &writer, c.parms);
        EXPECT_EQ(builder->WritePointRecord(c.point), c.fits) << c.what;
        ASSERT_EQ(writer.lines.size(), 1u) << c.what;
        const size_t width = c.parms.fractionalSeconds ? 86 : 80;
        EXPECT_EQ(writer.lines[0].size(), width) << c.what;
        if (!c.line.empty()) {
            EXPECT_EQ(writer.lines[0], c.line + Blanks(width - c.line.size())) << c.what;
        }
        EXPECT_EQ(builder->HasErrors(), !c.fits) << c.what;
    }
}

TEST(P190RecordsTest, PositionLinesAreWrittenAsFormatted) {
    RecordingWriter writer;
    const auto builder = UkooaFileBuilder::Create(PxP190File, &writer, {});
    UkooaPositionRecord position;
    position.name = "START OF LINE";
    position.suffix = " SOL";
    position.latitude = Radians(1, 58, 20, 15.25);
    position.longitude = Radians(1, 2, 5, 3.1);
    position.easting = 456789.3;
    position.northing = 6467890.7;
    EXPECT_TRUE(builder->WritePositionRecord(position));
    position.name = "A NAME LONGER THAN THE COLUMNS";
    position.suffix = "";
    EXPECT_TRUE(builder->WritePositionRecord(position));
    EXPECT_EQ(writer.lines, (std::vector<std::string>{"START OF LINE" + Blanks(12) + ShotPosition + " SOL",
                                                      "A NAME LONGER THAN THE COLUMNS" + ShotPosition}));
}

TEST(P190RecordsTest, SurveyHeaderRecords) {
    const TestSupport::TestClock clock(TDateTime::Encode(2024, 3, 5, 14, 7));
    UkooaHeaderData header;
    header.surveyArea = "NORTH SEA BLOCK 16/7";
    header.surveyDetails = "3D SURVEY";
    header.surveyDate = "MARCH 2024";
    header.client = "CLIENT LTD";
    header.geophysicalContractor = "GEO AS";
    header.positioningContractor = "POS AS";
    header.positioningProcessing = "PROC AS";
    header.positioningSystem = "DGPS";
    header.coordinateLocation = "CENTRE OF SOURCE";
    header.clockTime = "GMT";
    header.receiverGroupsPerShot = 480;
    UkooaVesselDetails vessel;
    vessel.vessel = {"OCEAN STAR", {"V", "", "", "", ""}};
    vessel.sources = {{"GUN ARRAY 1", {"1", "", "", "", ""}}, {"GUN ARRAY 2", {"2", "", "", "", ""}}};
    vessel.streamers = {{"STREAMER A", {"A", "1", "", "", ""}}};
    vessel.comment = "TOWED 8 M";
    header.vessels = {vessel};
    header.offsets = {{"CRP TO SOURCE 1", 1, 2, -12.5, 150.25}, {"CRP TO STREAMER A", 1, 11, 25.0, 210.0}};

    RecordingWriter writer;
    const auto builder = UkooaFileBuilder::Create(PxP190File, &writer, {});
    EXPECT_TRUE(builder->WriteSurveyHeader(header));
    EXPECT_EQ(writer.lines,
              (std::vector<std::string>{
                  Header("H0100", "SURVEY AREA", "NORTH SEA BLOCK 16/7"),
                  Header("H0101", "SURVEY DETAILS", "3D SURVEY"),
                  Header("H0102", "VESSEL DETAILS", "OCEAN STAR" + Blanks(14) + "   V" + Blanks(16)),
                  Header("H0103", "SOURCE DETAILS", "GUN ARRAY 1" + Blanks(13) + "   1" + Blanks(16)),
                  Header("H0103", "SOURCE DETAILS", "GUN ARRAY 2" + Blanks(13) + "   2" + Blanks(16)),
                  Header("H0104", "STREAMER DETAILS", "STREAMER A" + Blanks(14) + "   A   1" + Blanks(12)),
                  "H2600 TOWED 8 M" + Blanks(65),
                  Header("H0105", "OTHER DETAILS", "N/A"),
                  Header("H0200", "SURVEY DATE", "MARCH 2024"),
                  Header("H0201", "TAPE DATE", "Tuesday 05 March 2024 - 02:07pm"),
                  Header("H0202", "TAPE VERSION", "UK00A P1/90"),
                  Header("H0203", "LINE PREFIX", "N/A"),
                  Header("H0300", "CLIENT", "CLIENT LTD"),
                  Header("H0400", "GEOPHYSICAL CONTRACTOR", "GEO AS"),
                  Header("H0500", "POSITIONING CONTRACTOR", "POS AS"),
                  Header("H0600", "POSITIONING PROCESSING", "PROC AS"),
                  Header("H0700", "POSITIONING SYSTEM", "DGPS"),
                  Header("H0800", "COORDINATE POSITION", "CENTRE OF SOURCE"),
                  // "%4d%4d%8.2f%8.2f"
                  Header("H0900", "CRP TO SOURCE 1", "   1   2  -12.50  150.25"),
                  Header("H0901", "CRP TO STREAMER A", "   1  11   25.00  210.00"),
                  Header("H1000", "CLOCK TIME", "GMT"),
                  Header("H1100", "RECEIVER GROUPS PER SHOT", " 480"),
              }));

    // Given texts win over the defaults; without vessels every kind of equipment is "N/A"; empty values
    // print as blanks.
    header = {};
    header.issueDate = "05/03/2024";
    header.issueDateCaption = "DATE OF ISSUE";
    header.tapeVersion = "P1/90 V2";
    header.linePrefix = "NS";
    writer.lines.clear();
    EXPECT_TRUE(builder->WriteSurveyHeader(header));
    EXPECT_EQ(std::vector<std::string>(writer.lines.begin(), writer.lines.begin() + 9),
              (std::vector<std::string>{
                  Header("H0100", "SURVEY AREA", ""),
                  Header("H0101", "SURVEY DETAILS", ""),
                  Header("H0103", "SOURCE DETAILS", "N/A"),
                  Header("H0104", "STREAMER DETAILS", "N/A"),
                  Header("H0105", "OTHER DETAILS", "N/A"),
                  Header("H0200", "SURVEY DATE", ""),
                  Header("H0201", "DATE OF ISSUE", "05/03/2024"),
                  Header("H0202", "TAPE VERSION", "P1/90 V2"),
                  Header("H0203", "LINE PREFIX", "NS"),
              }));
    EXPECT_EQ(writer.lines.back(), Header("H1100", "RECEIVER GROUPS PER SHOT", "   0"));
}

// A record cut at 80 columns loses its value's end: the write fails.
TEST(P190RecordsTest, HeaderRecordsAreCutAtEightyAndTheCutIsReported) {
    RecordingWriter writer;
    const auto builder = UkooaFileBuilder::Create(PxP190File, &writer, {});
    EXPECT_TRUE(builder->WriteHeaderRecord("H0100", "", ""));
    EXPECT_FALSE(
        builder->WriteHeaderRecord("H0100", "A CAPTION LONGER THAN ITS COLUMNS", std::string(60, 'v')));
    EXPECT_EQ(writer.lines,
              (std::vector<std::string>{
                  "H0100" + Blanks(75),
                  ("H0100A CAPTION LONGER THAN ITS COLUMNS" + std::string(60, 'v')).substr(0, 80),
              }));
}

// The receiver records keep the layout the undecimator relies on; a value that does not fit its group is
// now reported as well.
TEST(P190RecordsTest, ReceiversThatDoNotFitAreReported) {
    RecordingWriter writer;
    const auto builder = UkooaFileBuilder::Create(PxP190File, &writer, Options(true, true));
    UkooaRxRecordsForShot receivers;
    receivers[1] = {{1, 456789.0, 6543210.5, 8.0, {}}, {10000, 456790.0, 6543210.5, 8.0, {}}};
    EXPECT_FALSE(builder->WriteReceiverRecords(receivers));
    ASSERT_EQ(writer.lines.size(), 1u);
    EXPECT_EQ(writer.lines[0],
              ("R   1 456789.06543210.5 8.010000 456790.06543210.5 8.0" + Blanks(26) + "1").substr(0, 80));
    EXPECT_EQ(builder->GetErrors(),
              std::vector<std::string>{
                  "A value does not fit its columns in the record: R10000 456790.06543210.5 8.0 (cable 1)"});

    receivers[1] = {{9999, 9999999.9, 9999999.9, -9.9, {}}, {0, -999999.9, -999999.9, 9999.0, {}}};
    writer.lines.clear();
    builder->ClearErrors();
    EXPECT_TRUE(builder->WriteReceiverRecords(receivers));
    EXPECT_EQ(writer.lines, std::vector<std::string>{"R99999999999.99999999.9-9.9   0-999999.9-999999.99999" +
                                                     Blanks(26) + "1"});
}

} // namespace
