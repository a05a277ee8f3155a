// Every fixed-width field of the four record writers (P1/90, SPS 1, SPS 2.1, P6/98) holding the widest value
// its format allows, read back column by column from the line written: each reads back its value, in its own
// columns, and the write succeeds. A value one step too wide either loses decimals and still reads back in
// its columns, or the write fails; a value is never cut silently.
#include "survey/DomainDefinitions.h"
#include "survey/ParmStringsRot7.h"
#include "survey/UkooaFileBuilder.h"
#include "tests/survey/RecordingWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Domain;
using SurveyTest::RecordingWriter;

constexpr double ArcSecondsPerRadian = 206264.80672;
constexpr double RadiansPerDegree = M_PI / 180.0;
// The writers take P6/98 as type 4, which the readers know as P1/11.
constexpr int P698File = PxP111File;

// A number in columns first to last (from 1), as printed with `decimals` decimals.
struct Column {
    size_t first;
    size_t last;
    double value;
    int decimals;
};

struct Case {
    std::string what;
    int fileType;
    UkooaFileBuilderParms parms;
    std::function<bool(UkooaFileBuilder&)> write;
    bool fits;                   // false: the write must fail
    size_t width;                // of the one line written
    std::vector<Column> columns; // read back when the write succeeds
};

UkooaFileBuilderParms P190Parms() {
    UkooaFileBuilderParms parms;
    parms.writeDepth = true;
    parms.writeTime = true;
    return parms;
}

UkooaTime LastSecondOfALeapYear() {
    UkooaTime time;
    time.year = 2024;
    time.dayOfYear = 366;
    time.hour = 23;
    time.minute = 59;
    time.second = 59;
    time.seconds = 59.0;
    return time;
}

UkooaPointRecord P190Point(double easting, double northing, double waterDepth) {
    UkooaPointRecord p;
    p.recordId = 'S';
    p.lineName = "LINE45678901";
    p.pointNumber = 999999;
    p.latitude = -(89.0 + 59.0 / 60 + 59.99 / 3600) * RadiansPerDegree;
    p.longitude = -(179.0 + 59.0 / 60 + 59.99 / 3600) * RadiansPerDegree;
    p.easting = easting;
    p.northing = northing;
    p.waterDepth = waterDepth;
    p.time = LastSecondOfALeapYear();
    return p;
}

UkooaPointRecord SPSPoint(double pointNumber, double height, int datum, double waterDepth, double easting,
                          double northing, double elevation) {
    UkooaPointRecord p;
    p.recordId = 'R';
    p.lineName = "L";
    p.pointNumber = pointNumber;
    p.pointIndex = 9;
    p.pointCode = {'G', '1'};
    p.pointDepth = height;
    p.hasSeismicDatum = true;
    p.seismicDatum = datum;
    p.waterDepth = waterDepth;
    p.easting = easting;
    p.northing = northing;
    p.elevation = elevation;
    p.time = LastSecondOfALeapYear();
    return p;
}

// The seven values of a datum shift; rotations given in arc-seconds.
HelmertParameters Shift(double translation, double arcSeconds, double scale) {
    const double r = arcSeconds / ArcSecondsPerRadian;
    return {translation, translation, translation, r, r, r, scale};
}

std::string Standard(HelmertParameters p) {
    return ParmStringsRot7(true, false, p).standard;
}

std::string Wide(HelmertParameters p) {
    return ParmStringsRot7(true, false, p).wide;
}

std::vector<Column> Columns(std::initializer_list<size_t> starts, size_t end, double value, int decimals) {
    std::vector<Column> columns;
    const std::vector<size_t> s(starts);
    for (size_t i = 0; i < s.size(); ++i)
        columns.push_back({s[i], i + 1 < s.size() ? s[i + 1] - 1 : end, value, decimals});
    return columns;
}

std::vector<Column> Joined(std::vector<Column> a, const std::vector<Column>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The time fields of the point records: day of year, hour, minute, second from `first` on.
std::vector<Column> TimeColumns(size_t first) {
    return {{first, first + 2, 366, 0},
            {first + 3, first + 4, 23, 0},
            {first + 5, first + 6, 59, 0},
            {first + 7, first + 8, 59, 0}};
}

std::vector<Case> Cases() {
    const auto point = [](UkooaPointRecord p) {
        return [p](UkooaFileBuilder& b) { return b.WritePointRecord(p); };
    };
    const auto header = [](std::string code, std::string value) {
        return [code, value](UkooaFileBuilder& b) { return b.WriteHeaderRecord(code, "CAPTION", value); };
    };
    UkooaFileBuilderParms sps;
    UkooaFileBuilderParms shortSps;
    shortSps.spsShortRecords = true;
    std::vector<Case> cases = {
        {"P1/90 point record, widest positive values", PxP190File, P190Parms(),
         point(P190Point(9999999.9, 9999999.8, 9999.9)), true, 80,
         Joined({{20, 25, 999999, 0},
                 {26, 27, 89, 0},
                 {28, 29, 59, 0},
                 {30, 34, 59.99, 2},
                 {36, 38, 179, 0},
                 {39, 40, 59, 0},
                 {41, 45, 59.99, 2},
                 {47, 55, 9999999.9, 1},
                 {56, 64, 9999999.8, 1},
                 {65, 70, 9999.9, 1}},
                TimeColumns(71))},
        {"P1/90 point record, widest negative values",
         PxP190File,
         P190Parms(),
         point(P190Point(-999999.9, -999999.9, -999.9)),
         true,
         80,
         {{47, 55, -999999.9, 1}, {56, 64, -999999.9, 1}, {65, 70, -999.9, 1}}},
        {"P1/90 point record, an easting too wide",
         PxP190File,
         P190Parms(),
         point(P190Point(10000000.0, 1.0, 1.0)),
         false,
         80,
         {}},
        {"P1/90 receiver record, widest values",
         PxP190File,
         P190Parms(),
         [](UkooaFileBuilder& b) {
             UkooaRxRecordsForShot receivers;
             receivers[61] = {{9999, 9999999.9, 9999999.8, 99.9, {}},
                              {1, -999999.9, -999999.9, 9999.0, {}},
                              {2, 0.0, 0.0, -999.0, {}}};
             return b.WriteReceiverRecords(receivers);
         },
         true,
         80,
         {{2, 5, 9999, 0},
          {6, 14, 9999999.9, 1},
          {15, 23, 9999999.8, 1},
          {24, 27, 99.9, 1},
          {32, 40, -999999.9, 1},
          {41, 49, -999999.9, 1},
          {50, 53, 9999, 0},
          {76, 79, -999, 0}}},
        {"P1/90 receiver record, a receiver number too wide",
         PxP190File,
         P190Parms(),
         [](UkooaFileBuilder& b) {
             UkooaRxRecordsForShot receivers;
             receivers[1] = {{10000, 1.0, 1.0, 1.0, {}}};
             return b.WriteReceiverRecords(receivers);
         },
         false,
         80,
         {}},
        {"P1/90 file record", PxP190File, P190Parms(),
         [](UkooaFileBuilder& b) {
             return b.WriteFileRecord(
                 {"NAME56789012", 999999, "DESCRIPTION890123", 9999999.99, LastSecondOfALeapYear()});
         },
         true, 80, Joined({{20, 25, 999999, 0}, {47, 56, 9999999.99, 2}}, TimeColumns(71))},
        {"P1/90 file record, a value too wide",
         PxP190File,
         P190Parms(),
         [](UkooaFileBuilder& b) {
             return b.WriteFileRecord({"N", 1, "D", 99999999.99, {}});
         },
         false,
         80,
         {}},
        {"P1/90 waypoint",
         PxP190File,
         P190Parms(),
         [](UkooaFileBuilder& b) { return b.WriteWaypoint(99999999.9, -9999999.9); },
         true,
         80,
         {{46, 55, 99999999.9, 1}, {56, 65, -9999999.9, 1}}},
        {"P1/90 datum shift, widest values", PxP190File, P190Parms(),
         header("H1401", Standard(Shift(-999.9, -9.999, -9.9999999))), true, 80,
         Joined(Columns({33, 39, 45}, 50, -999.9, 1),
                Joined(Columns({51, 57, 63}, 68, -9.999, 3), {{69, 78, -9.9999999, 7}}))},
        {"P1/90 datum shift, values that need fewer decimals", PxP190File, P190Parms(),
         header("H1401", Standard(Shift(-1234.6, -20.489, -20.489))), true, 80,
         Joined(Columns({33, 39, 45}, 50, -1235, 0),
                Joined(Columns({51, 57, 63}, 68, -20.49, 2), {{69, 78, -20.489, 6}}))},
        {"P1/90 header record, a value longer than its columns",
         PxP190File,
         P190Parms(),
         header("H0100", std::string(49, 'v')),
         false,
         80,
         {}},
        {"SPS 1 point record, widest positive values", PxSPS1File, sps,
         point(SPSPoint(99999999, 99.9, 9999, 9999, 9999999.9, 99999999.9, 9999.9)), true, 80,
         Joined({{18, 25, 99999999, 0},
                 {26, 26, 9, 0},
                 {33, 36, 99.9, 1},
                 {37, 40, 9999, 0},
                 {43, 46, 9999, 0},
                 {47, 55, 9999999.9, 1},
                 {56, 65, 99999999.9, 1},
                 {66, 71, 9999.9, 1}},
                TimeColumns(72))},
        {"SPS 1 point record, widest negative values",
         PxSPS1File,
         sps,
         point(SPSPoint(-9999999, -999, -999, -999, -999999.9, -9999999.9, -999.9)),
         true,
         80,
         {{18, 25, -9999999, 0},
          {33, 36, -999, 0},
          {37, 40, -999, 0},
          {43, 46, -999, 0},
          {47, 55, -999999.9, 1},
          {56, 65, -9999999.9, 1},
          {66, 71, -999.9, 1}}},
        {"SPS 1 point record, a point number too wide",
         PxSPS1File,
         sps,
         point(SPSPoint(100000000, 0, 0, 0, 0, 0, 0)),
         false,
         80,
         {}},
        {"SPS 1 short record",
         PxSPS1File,
         shortSps,
         point(SPSPoint(99999999, 0, 9999, 0, 9999999.9, 99999999.9, 0)),
         true,
         80,
         {{18, 25, 99999999, 0}, {37, 40, 9999, 0}, {47, 55, 9999999.9, 1}, {56, 65, 99999999.9, 1}}},
        {"SPS 2.1 point record, widest values", PxSPS2File, sps,
         point(SPSPoint(9999999.99, 99.9, 9999, 9999.9, 9999999.9, 99999999.9, 9999.9)), true, 80,
         Joined({{12, 21, 9999999.99, 2},
                 {24, 24, 9, 0},
                 {31, 34, 99.9, 1},
                 {35, 38, 9999, 0},
                 {41, 46, 9999.9, 1},
                 {47, 55, 9999999.9, 1},
                 {56, 65, 99999999.9, 1},
                 {66, 71, 9999.9, 1}},
                TimeColumns(72))},
        {"SPS 2.1 point record, an easting too wide",
         PxSPS2File,
         sps,
         point(SPSPoint(1, 0, 0, 0, 10000000.0, 0, 0)),
         false,
         80,
         {}},
        {"SPS 2.1 short record",
         PxSPS2File,
         shortSps,
         point(SPSPoint(9999999.99, 0, 9999, 0, 9999999.9, 99999999.9, 0)),
         true,
         80,
         {{12, 21, 9999999.99, 2}, {35, 38, 9999, 0}, {47, 55, 9999999.9, 1}, {56, 65, 99999999.9, 1}}},
        {"SPS 1 header record, a value of 48 columns and its semicolon",
         PxSPS1File,
         sps,
         header("H01", std::string(48, 'v')),
         false,
         80,
         {}},
        {"P6/98 header record, a value of 48 columns",
         P698File,
         {},
         header("H0100", std::string(48, 'v')),
         true,
         80,
         {}},
        {"P6/98 header record, a value of 49 columns",
         P698File,
         {},
         header("H0100", std::string(49, 'v')),
         false,
         80,
         {}},
        {"P6/98 waypoint",
         P698File,
         {},
         [](UkooaFileBuilder& b) { return b.WriteWaypoint(-9999999.9, 99999999.9); },
         true,
         80,
         {{46, 55, -9999999.9, 1}, {56, 65, 99999999.9, 1}}},
    };
    // The datum shift of both SPS versions, the value that used to lose its last digit among them.
    for (const int type : {PxSPS1File, PxSPS2File}) {
        const std::string name = type == PxSPS1File ? "SPS 1" : "SPS 2.1";
        cases.push_back(
            {name + " datum shift, widest values", type, sps,
             header("H14", Wide(Shift(-999.999, -9.999, -9.999))), true, 80,
             Joined(Columns({33, 41, 49}, 56, -999.999, 3), Columns({57, 63, 69, 75}, 80, -9.999, 3))});
        cases.push_back({name + " datum shift, a scale of -20.489 ppm", type, sps,
                         header("H14", Wide(Shift(446.448, 0.842, -20.489))), true, 80,
                         Joined(Columns({33, 41, 49}, 56, 446.448, 3),
                                Joined(Columns({57, 63, 69}, 74, 0.842, 3), {{75, 80, -20.49, 2}}))});
        cases.push_back({name + " datum shift, translations that need fewer decimals", type, sps,
                         header("H14", Wide(Shift(-12345.678, 0, 0))), true, 80,
                         Columns({33, 41, 49}, 56, -12345.7, 1)});
    }
    return cases;
}

double ReadColumns(const std::string& line, const Column& c) {
    if (line.size() < c.last)
        return NAN;
    const std::string text = line.substr(c.first - 1, c.last - c.first + 1);
    try {
        size_t used = 0;
        const double value = std::stod(text, &used);
        return text.find_first_not_of(' ', used) == std::string::npos ? value : NAN;
    } catch (const std::exception&) {
        return NAN;
    }
}

TEST(UkooaWidestValuesTest, EveryFieldHoldsItsWidestValueOrTheWriteFails) {
    for (const Case& c : Cases()) {
        RecordingWriter writer;
        const auto builder = UkooaFileBuilder::Create(c.fileType, &writer, c.parms);
        ASSERT_NE(builder, nullptr) << c.what;
        const bool written = c.write(*builder);
        ASSERT_EQ(writer.lines.size(), 1u) << c.what;
        const std::string& line = writer.lines[0];
        EXPECT_EQ(line.size(), c.width) << c.what;
        if (!c.fits) {
            EXPECT_FALSE(written) << c.what << "\n" << line;
            EXPECT_NE(builder->GetErrorsText().find("does not fit its columns"), std::string::npos) << c.what;
            continue;
        }
        EXPECT_TRUE(written) << c.what << "\n" << line << "\n" << builder->GetErrorsText();
        for (const Column& column : c.columns) {
            const double read = ReadColumns(line, column);
            EXPECT_NEAR(read, column.value, 0.5 * std::pow(10.0, -column.decimals) + 1e-9)
                << c.what << ", columns " << column.first << "-" << column.last << "\n"
                << line;
        }
    }
}

} // namespace
