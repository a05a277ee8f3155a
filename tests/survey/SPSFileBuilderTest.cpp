#include "survey/SPSFileBuilder.h"

#include "tests/support/LocaleGuard.h"
#include "tests/support/TestClock.h"
#include "tests/survey/RecordingWriter.h"
#include "tests/survey/UkooaRecordLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// SPS 1 and SPS 2.1 records. Expected lines are put together from the formats' columns:
//   SPS 2.1: 1 id, 2-11 line, 12-21 point, 24 index, 25-26 code, 31-34 point depth, 35-38 seismic datum,
//            41-46 water depth, 47-55 easting, 56-65 northing, 66-71 elevation, 72-80 day and time
//   SPS 1:   1 id, 2-17 line, 18-25 point, 26 index, 27-28 code, 33-36 point depth, 37-40 seismic datum,
//            43-46 water depth, then as SPS 2.1
//   header:  1-4 code, 5-32 caption, 33-80 value
namespace {

using namespace Domain;
using SurveyTest::Blanks;
using SurveyTest::RecordingWriter;

std::string Header(const std::string& code, const std::string& caption, const std::string& value) {
    return SurveyTest::HeaderRecordLine(4, code, caption, value);
}

UkooaPointRecord Station() {
    UkooaPointRecord p;
    p.recordId = 'S';
    p.lineName = "2041";
    p.pointNumber = 1024.5;
    p.pointIndex = 1;
    p.pointCode = {'E', '1'};
    p.pointDepth = 12.3;
    p.hasSeismicDatum = true;
    p.seismicDatum = 25;
    p.waterDepth = 123.4;
    p.easting = 456789.3;
    p.northing = 6467890.7;
    p.elevation = 12.5;
    p.time = {2024, 123, 4, 5, 6, 6.25};
    return p;
}

UkooaPointRecord With(UkooaPointRecord p, const std::function<void(UkooaPointRecord&)>& change) {
    change(p);
    return p;
}

const std::string Sps2Head = "S      2041   1024.50  1E1    12.3  25   123.4";
const std::string Sps1Head = "S2041                10241E1    12.3  25   123";
const std::string Grid = " 456789.3 6467890.7";

struct Case {
    const char* what;
    int type;
    UkooaFileBuilderParms parms;
    UkooaPointRecord point;
    std::string line;
    bool fits = true;
};

UkooaFileBuilderParms Options(const std::function<void(UkooaFileBuilderParms&)>& change) {
    UkooaFileBuilderParms parms;
    change(parms);
    return parms;
}

const UkooaFileBuilderParms Plain;
const UkooaFileBuilderParms Fractional = Options([](auto& p) { p.fractionalSeconds = true; });
const UkooaFileBuilderParms Extended = Options([](auto& p) { p.spsExtended = true; });
const UkooaFileBuilderParms Short = Options([](auto& p) { p.spsShortRecords = true; });
const UkooaFileBuilderParms Whole = Options([](auto& p) { p.spsWholeCoordinates = true; });
const UkooaFileBuilderParms TimeRecords = Options([](auto& p) {
    p.separateTimeRecords = true;
    p.fractionalSeconds = true;
    p.timeRecordTag = "ABCDEFGHIJ";
});

void Check(const Case& c) {
    RecordingWriter writer;
    const auto builder = UkooaFileBuilder::Create(c.type, &writer, c.parms);
    EXPECT_EQ(builder->WritePointRecord(c.point), c.fits) << c.what;
    ASSERT_EQ(writer.lines.size(), 1u) << c.what;
    EXPECT_EQ(writer.lines[0], c.line) << c.what;
    EXPECT_EQ(builder->HasErrors(), !c.fits) << c.what;
}

TEST(SPSFileBuilderTest, PointRecordColumns) {
    const TestSupport::CommaLocale locale; // numbers keep their "." whatever the locale
    const Case cases[] = {
        {"SPS 2.1", PxSPS2File, Plain, Station(), Sps2Head + Grid + "  12.5" + "123040506"},
        {"SPS 1", PxSPS1File, Plain, Station(), Sps1Head + Grid + "  12.5" + "123040506"},
        {"no seismic datum", PxSPS2File, Plain, With(Station(), [](auto& p) { p.hasSeismicDatum = false; }),
         "S      2041   1024.50  1E1    12.3       123.4" + Grid + "  12.5123040506"},
        {"heights beyond their columns print blank", PxSPS1File, Plain,
         With(Station(),
              [](auto& p) {
                  p.pointDepth = 12345.0;
                  p.seismicDatum = -1000;
                  p.waterDepth = 12345.0;
                  p.elevation = 1234567.0;
              }),
         "S2041                10241E1" + Blanks(18) + Grid + Blanks(6) + "123040506"},
        {"whole heights", PxSPS2File, Plain,
         With(Station(),
              [](auto& p) {
                  p.pointDepth = -123.0;
                  p.waterDepth = 12345.4;
                  p.elevation = -12345.6;
              }),
         "S      2041   1024.50  1E1    -123  25   12345" + Grid + "-12346123040506"},
        {"whole coordinates", PxSPS2File, Whole,
         With(Station(),
              [](auto& p) {
                  p.easting = 345.6;
                  p.northing = 6467890.5;
              }),
         Sps2Head + "      346   6467890" + "  12.5123040506"},
        {"a line name too long for SPS 2.1", PxSPS2File, Plain,
         With(Station(), [](auto& p) { p.lineName = "LINE-2041-A"; }),
         ("SLINE-2041-A   1024.50  1E1    12.3  25   123.4" + Grid + "  12.5123040506").substr(0, 80), false},
        {"a northing beyond ten columns", PxSPS1File, Plain,
         With(Station(), [](auto& p) { p.northing = 123456789.0; }),
         (Sps1Head + " 456789.3123456789.0  12.5123040506").substr(0, 80), false},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(SPSFileBuilderTest, TimesWithFractionsAndTheExtendedTail) {
    const Case cases[] = {
        {"fractional seconds, 87 columns", PxSPS2File, Fractional, Station(),
         Sps2Head + Grid + "  12.5" + "123040506.250000"},
        {"seconds that round to 60 carry", PxSPS1File, Fractional,
         With(Station(), [](auto& p) { p.time = {2024, 366, 23, 59, 59, 59.9999996}; }),
         Sps1Head + Grid + "  12.5" + "001000000.000000"},
        {"the extended tail, 107 columns", PxSPS2File, Extended,
         With(Station(),
              [](auto& p) {
                  p.time.seconds = 6.0123456;
                  p.tailCode = 'X';
                  p.tailValues = {12345, 7, 3};
                  p.tailStates = {0, 1, 2, 3, -1};
                  p.tailLast = 42;
              }),
         // tail: code, microseconds "%06d", "%5d%03d%02d", five states, "%5d"
         Sps2Head + Grid + "  12.5" + "123040506" + "X" + "012346" + "12345" + "007" + "03" + "012  " +
             "   42"},
        {"microseconds that round to a second carry", PxSPS2File, Extended,
         With(Station(), [](auto& p) { p.time = {2024, 123, 4, 5, 59, 59.9999996}; }),
         Sps2Head + Grid + "  12.5" + "123040600" + " " + "000000" + "    0" + "000" + "00" + "00000" +
             Blanks(5)},
        {"a last tail value too wide", PxSPS2File, Extended,
         With(Station(), [](auto& p) { p.tailLast = -999999998; }),
         (Sps2Head + Grid + "  12.5" + "123040506" + " " + "250000" + "    0" + "000" + "00" + "00000" +
          "-999999998")
             .substr(0, 107),
         false},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(SPSFileBuilderTest, ShortAndTimeRecords) {
    const Case cases[] = {
        {"short SPS 2.1", PxSPS2File, Short, Station(),
         "S2041         1024.50  1E1" + Blanks(8) + "  25" + Blanks(8) + Grid + Blanks(15)},
        {"short SPS 1 without a datum", PxSPS1File, Short,
         With(Station(), [](auto& p) { p.hasSeismicDatum = false; }),
         "S2041                10241E1" + Blanks(8) + Blanks(4) + Blanks(6) + Grid + Blanks(15)},
        // "C", the tag cut to seven characters, the point number, 16 blanks, then year, month, day, hour,
        // minute and the seconds "%09.6f".
        {"a time record", PxSPS2File, TimeRecords,
         With(Station(),
              [](auto& p) {
                  p.hasPreciseTime = true;
                  p.time = {2024, 60, 12, 0, 7, 7.1234564};
              }),
         "CABCDEFG   1024.50" + Blanks(16) + "20240229120007.123456" + Blanks(25)},
        {"a time record carried into the next year", PxSPS1File, TimeRecords,
         With(Station(),
              [](auto& p) {
                  p.hasPreciseTime = true;
                  p.time = {2023, 365, 23, 59, 59, 59.9999996};
              }),
         "CABCDEFG   1024.50" + Blanks(16) + "20240101000000.000000" + Blanks(25)},
        {"a time record without a year", PxSPS1File, TimeRecords,
         With(Station(),
              [](auto& p) {
                  p.hasPreciseTime = true;
                  p.time = {0, 60, 12, 0, 7, 7.5};
              }),
         "CABCDEFG   1024.50" + Blanks(16) + "00000000120007.500000" + Blanks(25), false},
        {"no precise time: a point record in whole seconds", PxSPS1File, TimeRecords, Station(),
         Sps1Head + Grid + "  12.5" + "123040506"},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(SPSFileBuilderTest, HeaderRecords) {
    const TestSupport::TestClock clock(TDateTime::Encode(2024, 3, 5, 14, 7));
    UkooaHeaderData header;
    header.surveyArea = "BLOCK 16/7 \t ";
    header.surveyDate = "MARCH 2024";
    header.tapeVersion = "T001";
    header.lineSequenceNumber = 17;
    header.client = "CLIENT LTD";
    header.geophysicalContractor = "GEO AS";
    header.positioningContractor = "POS AS";
    header.positioningProcessing = "PROC AS";
    header.fieldComputerSystems = "SEAPRO";
    header.coordinateLocation = "CENTRE OF SOURCE";
    header.clockTime = "GMT";
    const std::vector<std::string> common = {
        Header("H01", "Description of survey area", "BLOCK 16/7;"),
        Header("H02", "Date of survey", "MARCH 2024;"),
        Header("H021", "Post-plot date of issue", "Tuesday 05 March 2024 - 02:07pm;"),
        Header("H022", "Tape/disk identifier", "T001;"),
    };
    const std::vector<std::string> rest = {
        Header("H03", "Client", "CLIENT LTD;"),
        Header("H04", "Geophysical contractor", "GEO AS;"),
        Header("H05", "Positioning contractor", "POS AS;"),
        Header("H06", "Pos. proc. contractor", "PROC AS;"),
        Header("H07", "Field computer system(s)", "SEAPRO;"),
        Header("H08", "Coordinate location", "CENTRE OF SOURCE;"),
        Header("H09", "Offset from coord. location", "None;"),
        Header("H10", "Clock time w.r.t. GMT", "GMT;"),
        Header("H11", "Spare", ";"),
    };
    for (const int type : {PxSPS1File, PxSPS2File}) {
        RecordingWriter writer;
        const auto builder = UkooaFileBuilder::Create(type, &writer, {});
        EXPECT_TRUE(builder->WriteSurveyHeader(header));
        std::vector<std::string> expected = {
            Header("H00", "SPS format version num.",
                   type == PxSPS1File ? "SPS001,01.10.90(Shell EP 90-2935);" : "SPS 2.1;")};
        expected.insert(expected.end(), common.begin(), common.end());
        if (type == PxSPS2File)
            expected.push_back(Header("H023", "Line sequence number", "   17"));
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(writer.lines, expected) << type;
    }
}

// ";" follows the values of the codes that carry it, and of every code of groups H4, H6 and H7.
TEST(SPSFileBuilderTest, WhichValuesGetASemicolon) {
    RecordingWriter writer;
    const auto builder = UkooaFileBuilder::Create(PxSPS2File, &writer, {});
    for (const char* code : {"H12", "H14", "H17", "H41", "H610", "H2", "H26"})
        EXPECT_TRUE(builder->WriteHeaderRecord(code, "Caption", "value  "));
    EXPECT_TRUE(builder->WriteCommentRecord("Comment", "text"));
    EXPECT_EQ(writer.lines, (std::vector<std::string>{
                                Header("H12", "Caption", "value"),
                                Header("H14", "Caption", "value"),
                                Header("H17", "Caption", "value;"),
                                Header("H41", "Caption", "value;"),
                                Header("H610", "Caption", "value;"),
                                Header("H2", "Caption", "value"),
                                Header("H26", "Caption", "value"),
                                Header("H26", "Comment", "text"),
                            }));
}

} // namespace
