#include "app/StreamSource.h"
#include "survey/P1File.h"
#include "survey/P1FileP111.h"
#include "survey/P1FileP190.h"
#include "survey/P1FileSPS.h"
#include "survey/P1ScanLines.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/ZipFixtures.h"

#include "tests/support/CalendarDays.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using TestSupport::CalendarDays;
using namespace Domain;
using TestSupport::TempDir;

constexpr int64_t TailBytes = 10'000'000;

std::string Fixture(const std::string& name) {
    return TestSupport::ReadFile(std::string(KORVANE_SURVEY_TEST_DATA) + "/" + name);
}

std::string WithLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += lineEnd;
        else
            out += c;
    }
    return out;
}

PxTimeStamp YearTime(int year, int dayOfYear, int hour, int minute, int second) {
    PxTimeStamp time;
    time.isDateTime = false;
    time.year = year;
    time.dayOfYear = dayOfYear;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

PxTimeStamp DateTime(double days) {
    return PxTimeStamp(TDateTime(days));
}

const PxTimeStamp NoTime{};

using Position = std::optional<std::pair<double, double>>;

struct Expected {
    int formatVersionIndex = 1;
    std::string lineName;
    int lineSequenceNumber = 0;
    int firstPointNumber = 0;
    int lastPointNumber = 0;
    PxTimeStamp firstTime;
    PxTimeStamp lastTime;
    int pointKind = -1;
    Position firstPosition;
    Position lastPosition;
};

void ExpectTime(const PxTimeStamp& actual, const PxTimeStamp& expected, const char* which) {
    EXPECT_EQ(actual.isDateTime, expected.isDateTime) << which;
    if (expected.isDateTime) {
        EXPECT_NEAR(actual.dateTime.Value(), expected.dateTime.Value(), 1e-8) << which;
        return;
    }
    EXPECT_EQ(actual.year, expected.year) << which;
    EXPECT_EQ(actual.dayOfYear, expected.dayOfYear) << which;
    EXPECT_EQ(actual.hour, expected.hour) << which;
    EXPECT_EQ(actual.minute, expected.minute) << which;
    EXPECT_EQ(actual.second, expected.second) << which;
}

void ExpectPosition(bool set, double easting, double northing, const Position& expected, const char* which) {
    EXPECT_EQ(set, expected.has_value()) << which;
    const auto [e, n] = expected.value_or(std::pair{0.0, 0.0});
    EXPECT_NEAR(easting, e, 1e-6) << which;
    EXPECT_NEAR(northing, n, 1e-6) << which;
}

void ExpectDetails(const P1FileDetails& d, const Expected& e) {
    EXPECT_EQ(d.formatVersionIndex, e.formatVersionIndex);
    EXPECT_EQ(d.lineName, e.lineName);
    EXPECT_EQ(d.lineSequenceNumber, e.lineSequenceNumber);
    EXPECT_EQ(d.firstPointNumber, e.firstPointNumber);
    EXPECT_EQ(d.lastPointNumber, e.lastPointNumber);
    ExpectTime(d.firstTimeStamp, e.firstTime, "first time");
    ExpectTime(d.lastTimeStamp, e.lastTime, "last time");
    EXPECT_EQ(d.pointKind, e.pointKind);
    ExpectPosition(d.firstPositionSet, d.firstEasting, d.firstNorthing, e.firstPosition, "first position");
    ExpectPosition(d.lastPositionSet, d.lastEasting, d.lastNorthing, e.lastPosition, "last position");
}

// Text laid out by columns counted from 1 on a line of blanks, as fixed-column survey records are.
std::string Columns(char first, const std::map<size_t, std::string>& fields, size_t length = 80) {
    std::string line(length, ' ');
    line[0] = first;
    for (const auto& [column, text] : fields)
        line.replace(column - 1, text.size(), text);
    return line;
}

// A P1/90 data record: line name in 2-13, point number in 20-25, easting 47-55, northing 56-64, day of year
// and time 71-79.
std::string P190Record(char type, const std::string& lineName, const std::string& point,
                       const std::string& easting, const std::string& northing, const std::string& dayTime) {
    return Columns(type, {{2, lineName},
                          {17, "11"},
                          {20, point},
                          {26, "581012.34N0020506.78E"},
                          {47, easting},
                          {56, northing},
                          {65, " 100.0"},
                          {71, dayTime}});
}

// An SPS 1 point record: line name 2-17, point number 18-25, point code 27-28, easting 47-55, northing
// 56-65, day of year and time 72-80. SPS 2.1 (`sps2`): line name 2-11, point number 12-21, code 25-26.
std::string SPSRecord(char type, bool sps2, const std::string& lineName, const std::string& point,
                      const std::string& easting, const std::string& northing, const std::string& dayTime) {
    if (sps2)
        return Columns(
            type, {{2, lineName}, {12, point}, {24, "1G1"}, {47, easting}, {56, northing}, {72, dayTime}});
    return Columns(type,
                   {{2, lineName}, {18, point}, {26, "1E1"}, {47, easting}, {56, northing}, {72, dayTime}});
}

std::string Header(const std::string& code, const std::string& value) {
    return Columns(code[0], {{1, code}, {33, value}});
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A reader of the given type made directly, without the detection.
std::unique_ptr<P1File> MakeReader(int type, const std::string& path, bool scanToEnd) {
    switch (type) {
    case PxP190File:
        return std::make_unique<P1FileP190>(path, "", scanToEnd);
    case PxSPS1File:
        return std::make_unique<P1FileSPS1>(path, "", scanToEnd);
    case PxSPS2File:
        return std::make_unique<P1FileSPS2>(path, "", scanToEnd);
    default:
        return std::make_unique<P1FileP111>(path, "", scanToEnd);
    }
}

class ScanTest : public ::testing::Test {
protected:
    TempDir dir;
    // The survey year must lie no later than the clock's year.
    TestSupport::TestClock clock{TDateTime::Encode(2024, 6, 1)};

    std::string Write(const std::string& name, const std::string& content) {
        TestSupport::WriteFile(dir.File(name), content);
        return dir.File(name);
    }

    // The file as it is, or as the one entry of an archive that Python wrote (read through the bare
    // archive path, which names its first entry).
    std::string Place(const std::string& name, const std::string& content, bool zipped) {
        const std::string path = Write(name, content);
        if (!zipped)
            return path;
        const std::string archive = dir.File(name + ".zip");
        TestSupport::ZipFilesWithPython(archive, {{path, name}});
        return archive;
    }

    // The details of a scan of the file by the reader of the given type, and whether the scan succeeded.
    static P1FileDetails Scan(const std::string& path, int type, bool scanToEnd, bool* succeeded = nullptr) {
        const std::unique_ptr<P1File> reader = P1File::Create(path, scanToEnd, type);
        EXPECT_NE(reader, nullptr) << path;
        if (!reader)
            return {};
        EXPECT_EQ(reader->GetFileType(), type) << path;
        const bool scanned = reader->ScanFile();
        if (succeeded)
            *succeeded = scanned;
        else
            EXPECT_TRUE(scanned) << path;
        return reader->GetDetails();
    }

    // Scanned by the reader of the type, whatever the detection would make of the text.
    P1FileDetails ScanText(const std::string& content, int type, bool scanToEnd) {
        const std::unique_ptr<P1File> reader = MakeReader(type, Write("survey.txt", content), scanToEnd);
        EXPECT_TRUE(reader->ScanFile());
        return reader->GetDetails();
    }
};

// --- fixture files as survey software writes them

struct FixtureCase {
    const char* file;
    int type;
    Expected firstOnly; // scan-to-end off
    Expected whole;     // scan-to-end on
};

void PrintTo(const FixtureCase& c, std::ostream* out) {
    *out << c.file;
}

const PxTimeStamp P111FirstTime = DateTime(CalendarDays(2023, 10, 12, 12, 0, 5));

const FixtureCase fixtureCases[] = {
    {"line1001.p190",
     PxP190File,
     {1, "1001", 0, 101, 0, YearTime(2023, 285, 12, 0, 5), NoTime, -1, {{456789.0, 6543210.9}}, {}},
     {1,
      "1001",
      0,
      101,
      105,
      YearTime(2023, 285, 12, 0, 5),
      YearTime(2023, 285, 12, 0, 45),
      -1,
      {{456789.0, 6543210.9}},
      {{456889.2, 6543212.9}}}},
    {"line2001.sps",
     PxSPS1File,
     {1, "2001", 0, 1001, 0, YearTime(2023, 285, 8, 30, 0), NoTime, 0, {{512000.0, 6712000.0}}, {}},
     {1,
      "2001",
      0,
      1001,
      1004,
      YearTime(2023, 285, 8, 30, 0),
      YearTime(2023, 285, 8, 30, 30),
      0,
      {{512000.0, 6712000.0}},
      {{512075.0, 6712001.5}}}},
    {"line3001.rps",
     PxSPS2File,
     {1, "3001", 17, 5001, 0, YearTime(2022, 184, 6, 15, 0), NoTime, 1, {{301000.0, 4102000.0}}, {}},
     {1,
      "3001",
      17,
      5001,
      5004,
      YearTime(2022, 184, 6, 15, 0),
      YearTime(2022, 184, 6, 17, 0),
      1,
      {{301000.0, 4102000.0}},
      {{301150.0, 4102000.0}}}},
    // The first record is a source record: it gives no position, the "P1" record after it does. Times
    // come through the record types' time reference systems: GPS seconds, and Julian dates.
    {"line4001.p111",
     PxP111File,
     {1, "4001", 23, 2101, 0, P111FirstTime, P111FirstTime, -1, {}, {}},
     {1,
      "4001",
      23,
      2101,
      2103,
      P111FirstTime,
      DateTime(CalendarDays(2023, 10, 12, 12, 0, 27)),
      -1,
      {{512000.0, 6712000.0}},
      {{512050.0, 6712001.0}}}},
};

class FixtureScanTest : public ScanTest,
                        public ::testing::WithParamInterface<std::tuple<FixtureCase, const char*, bool>> {};

TEST_P(FixtureScanTest, FirstAndLastRecordsOfTheFile) {
    const auto& [c, lineEnd, zipped] = GetParam();
    const std::string path = Place(c.file, WithLineEnds(Fixture(c.file), lineEnd), zipped);
    EXPECT_EQ(P1File::DetectFileType(path), c.type);
    {
        SCOPED_TRACE("scan-to-end off");
        ExpectDetails(Scan(path, c.type, false), c.firstOnly);
    }
    {
        SCOPED_TRACE("scan-to-end on");
        ExpectDetails(Scan(path, c.type, true), c.whole);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureScanTest,
                         ::testing::Combine(::testing::ValuesIn(fixtureCases),
                                            ::testing::Values("\n", "\r\n"), ::testing::Bool()),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).file;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name + (std::string(std::get<1>(info.param)) == "\n" ? "Lf" : "CrLf") +
                                    (std::get<2>(info.param) ? "Zipped" : "Plain");
                         });

// --- the last part of a large file

// Headers, shots of one source record and 20 receiver records up to about `leadBytes`, then one more
// source record placed so that the last 10,000,000 bytes begin `offsetInRecord` bytes into it, and only
// receiver records after it.
struct TailFile {
    std::string content;
    int lastShot = 0;
};

TailFile MakeTailFile(int64_t leadBytes, size_t offsetInRecord, const std::string& lineEnd) {
    using TestSupport::P190Receiver;
    const auto receivers = [](int shot) {
        return TestSupport::P190ReceiverRecord({P190Receiver{1, 4'567'890 + shot, 65'432'100, 80}}, '1');
    };
    TailFile file;
    for (const std::string& header : TestSupport::P190HeaderRecords())
        file.content += header + lineEnd;
    int shot = 1;
    for (; static_cast<int64_t>(file.content.size()) < leadBytes; ++shot) {
        file.content += TestSupport::P190SourceRecord(shot, 4'567'890 + shot * 250, 65'432'100) + lineEnd;
        for (int r = 0; r < 20; ++r)
            file.content += receivers(shot) + lineEnd;
    }
    file.lastShot = shot + 1000;
    const size_t recordStart = file.content.size();
    file.content +=
        TestSupport::P190SourceRecord(file.lastShot, 4'567'890 + file.lastShot * 250, 65'432'100) + lineEnd;
    const size_t size = recordStart + offsetInRecord + TailBytes;
    const std::string receiver = receivers(shot) + lineEnd;
    while (size - file.content.size() >= 2 * receiver.size())
        file.content += receiver;
    file.content += "R" + std::string(size - file.content.size() - 1 - lineEnd.size(), ' ') + lineEnd;
    return file;
}

class TailScanTest : public ScanTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TailScanTest, LastRecordIsFoundInTheLastPartEvenWhenItStraddlesItsStart) {
    const bool zipped = GetParam();
    for (const size_t offset : {size_t{0}, size_t{30}}) {
        SCOPED_TRACE("the last part begins " + std::to_string(offset) + " bytes into the last source record");
        const TailFile file = MakeTailFile(2 << 20, offset, "\r\n");
        ASSERT_EQ(file.content.size() - file.content.rfind("\r\nS") - 2, TailBytes + offset);
        const std::string path = Place("tail.p190", file.content, zipped);
        const int shot = file.lastShot;
        const Expected whole{1,
                             "LINE001",
                             0,
                             1,
                             shot,
                             YearTime(2023, 101, 1, 1, 1),
                             YearTime(2023, 100 + shot % 200, shot % 24, shot % 60, shot % 60),
                             -1,
                             {{456789.0 + 25.0, 6543210.0}},
                             {{456789.0 + shot * 25.0, 6543210.0}}};
        ExpectDetails(Scan(path, PxP190File, true), whole);
    }
}

TEST_P(TailScanTest, ScanReadsOnlyTheLeadAndTheLastPart) {
    const TailFile file = MakeTailFile(14 << 20, 0, "\n");
    const std::string path = Place("big.p190", file.content, GetParam());
    P1FileP190 firstOnly(path, "", false);
    const auto source = App::CreateStreamSource(GetParam() ? path + " > big.p190" : path);
    ASSERT_TRUE(firstOnly.Scan(*source));
    EXPECT_LT(source->Position(), 10'000); // the headers and the first two data records
    EXPECT_EQ(firstOnly.GetDetails().firstPointNumber, 1);
}

INSTANTIATE_TEST_SUITE_P(Containers, TailScanTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Zipped" : "Plain"; });

// --- P1/90 rules

TEST_F(ScanTest, P190SecondRecordConfirmsOrReplacesTheFirst) {
    const std::string a1 = P190Record('S', "A", "     1", " 100001.0", " 200001.0", "001010101");
    const std::string a2 = P190Record('S', "A", "     2", " 100002.0", " 200002.0", "001010102");
    const std::string b2 = P190Record('S', "B", "     2", " 100002.0", " 200002.0", "001010102");
    const std::string b3 = P190Record('V', "B", "     3", " 100003.0", " 200003.0", "001010103");
    const std::string b3again = P190Record('S', "B", "     3", " 100009.0", " 200009.0", "001010109");
    const std::string blank1 = P190Record('S', "", "     1", " 100001.0", " 200001.0", "001010101");
    const std::string blank2 = P190Record('S', "", "     2", " 100002.0", " 200002.0", "001010102");
    const std::string blank3 = P190Record('S', "", "     3", " 100003.0", " 200003.0", "001010103");
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool scanToEnd;
        Expected expected;
    } cases[] = {
        {"same line: the first stays first, the scan ends at the second",
         {a1, a2, b3},
         false,
         {1, "A", 0, 1, 0, YearTime(0, 1, 1, 1, 1), NoTime, -1, {{100001.0, 200001.0}}, {}}},
        {"another line: the second becomes the first",
         {a1, b2, a2},
         false,
         {1, "B", 0, 2, 0, YearTime(0, 1, 1, 1, 2), NoTime, -1, {{100002.0, 200002.0}}, {}}},
        {"the same point again moves the last time but not the last position",
         {a1, b2, b3, b3again},
         true,
         {1,
          "B",
          0,
          2,
          3,
          YearTime(0, 1, 1, 1, 2),
          YearTime(0, 1, 1, 1, 9),
          -1,
          {{100002.0, 200002.0}},
          {{100003.0, 200003.0}}}},
        {"blank line names are names like any other",
         {blank1, blank2},
         false,
         {1, "", 0, 1, 0, YearTime(0, 1, 1, 1, 1), NoTime, -1, {{100001.0, 200001.0}}, {}}},
        {"blank line names to the end",
         {blank1, blank2, blank3},
         true,
         {1,
          "",
          0,
          1,
          3,
          YearTime(0, 1, 1, 1, 1),
          YearTime(0, 1, 1, 1, 3),
          -1,
          {{100001.0, 200001.0}},
          {{100003.0, 200003.0}}}},
        {"lower case is read as upper case",
         {Header("h0200", "2019"), "s" + a1.substr(1), "c" + a2.substr(1)},
         true,
         {1, "A", 0, 1, 0, YearTime(2019, 1, 1, 1, 1), NoTime, -1, {{100001.0, 200001.0}}, {}}},
        {"EOF ends the scan",
         {a1, a2, "EOF", b3},
         true,
         {1, "A", 0, 1, 0, YearTime(0, 1, 1, 1, 1), NoTime, -1, {{100001.0, 200001.0}}, {}}},
        {"receiver and header records are no data records",
         {Header("H2600", "NOTE"), a1, TestSupport::P190ReceiverRecord({}, '1'), "H0100X", a2, "R", b3},
         true,
         {1,
          "A",
          0,
          1,
          3,
          YearTime(0, 1, 1, 1, 1),
          YearTime(0, 1, 1, 1, 3),
          -1,
          {{100001.0, 200001.0}},
          {{100003.0, 200003.0}}}},
        {"short records read 0 for what they lack",
         {"SA", P190Record('S', "A", "     2", "", "", "").substr(0, 25),
          P190Record('S', "A", "     3", " 100003.0", "", "").substr(0, 55)},
         true,
         {1,
          "A",
          0,
          0,
          3,
          YearTime(0, 0, 0, 0, 0),
          YearTime(0, 0, 0, 0, 0),
          -1,
          {{0.0, 0.0}},
          {{100003.0, 0.0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectDetails(ScanText(JoinLines(c.lines), PxP190File, c.scanToEnd), c.expected);
    }
}

TEST_F(ScanTest, SurveyYearIsTheLastPlausibleYearOfTheFirstHeaderThatNamesOne) {
    const std::string record = P190Record('S', "A", "     1", " 100001.0", " 200001.0", "150120000");
    const auto yearOf = [&](const std::vector<std::string>& headers) {
        std::vector<std::string> lines = headers;
        lines.push_back(record);
        return ScanText(JoinLines(lines), PxP190File, true).firstTimeStamp.year;
    };
    const std::string both = Columns('H', {{1, "H0200"}, {40, "1999"}, {60, "2004"}});
    EXPECT_EQ(yearOf({both}), 2004);
    EXPECT_EQ(yearOf({Header("H0200", "1980"), Header("H0200", "2021")}), 2021);
    EXPECT_EQ(yearOf({Header("H0200", "2025"), Header("H0200", "2021")}), 2021); // after the clock's year
    EXPECT_EQ(yearOf({Header("H0200", "2021"), Header("H0200", "2022")}), 2021); // the first one decides
    EXPECT_EQ(yearOf({Header("H0201", "2021")}), 0);                             // not the year header
    EXPECT_EQ(yearOf({Columns('H', {{1, "H0200"}, {78, "2021"}})}), 0);          // starts after column 77
    EXPECT_EQ(yearOf({Columns('H', {{1, "H0200"}, {31, "2021"}})}), 0);          // starts before column 33
    EXPECT_EQ(yearOf({Header("H0200", "12.10.2023")}), 2023);
    clock.Set(TDateTime::Encode(2022, 12, 31));
    EXPECT_EQ(yearOf({Header("H0200", "12.10.2023")}), 0); // the year comes from the program's clock
}

TEST_F(ScanTest, FileWithoutRecordsLeavesTheDetailsWithoutTimes) {
    // The survey year goes only into times read from records: no made-up date from a year alone.
    const std::string headers = JoinLines({Header("H0100", "AREA"), Header("H0200", "12.10.2023")});
    for (const int type : {PxP190File, PxSPS1File, PxSPS2File}) {
        SCOPED_TRACE(type);
        for (const bool scanToEnd : {false, true})
            ExpectDetails(ScanText(headers + JoinLines({Header("H02", "2023")}), type, scanToEnd),
                          Expected{});
    }
    Expected p111;
    p111.formatVersionIndex = 0;
    ExpectDetails(ScanText("OGP,P1,1,1.0\nHC,1,1,0,Unit of Measure,3,second,time,2,3\n", PxP111File, true),
                  p111);
}

// --- SPS rules

TEST_F(ScanTest, SPSPointKindLineSequenceAndPointNumbers) {
    const auto record = [](char type, bool sps2, const std::string& point, const std::string& easting,
                           const std::string& time) {
        return SPSRecord(type, sps2, "L7", point, easting, "6700000.0", "100" + time);
    };
    const std::string relation = Columns('X', {{2, "REL"}, {80, "1"}});
    const struct {
        const char* name;
        int type;
        std::vector<std::string> lines;
        Expected expected;
    } cases[] = {
        {"relation records first give the point kind, positions come from the points",
         PxSPS1File,
         {Header("H00", "SPS001"), relation, record('S', false, "      11", " 500011.0", "010101"),
          record('S', false, "      12", " 500012.0", "010102"), relation},
         {1,
          "L7",
          0,
          11,
          12,
          YearTime(0, 100, 1, 1, 1),
          YearTime(0, 100, 1, 1, 2),
          2,
          {{500011.0, 6700000.0}},
          {{500012.0, 6700000.0}}}},
        {"SPS 2.1 point numbers are cut toward zero",
         PxSPS2File,
         {record('R', true, "   1234.99", " 500001.0", "010101"),
          record('R', true, "     -5.50", " 500002.0", "010102")},
         {1,
          "L7",
          0,
          1234,
          -5,
          YearTime(0, 100, 1, 1, 1),
          YearTime(0, 100, 1, 1, 2),
          1,
          {{500001.0, 6700000.0}},
          {{500002.0, 6700000.0}}}},
        {"the line sequence header also names the year when it comes first",
         PxSPS2File,
         {Header("H023", "   2019;"), Header("H02", "2021"), Header("H023", "  42 ;"),
          record('R', true, "      1.00", " 500001.0", "010101")},
         {1, "L7", 42, 1, 0, YearTime(2019, 100, 1, 1, 1), NoTime, 1, {{500001.0, 6700000.0}}, {}}},
        {"SPS 1 has no line sequence number",
         PxSPS1File,
         {Header("H023", "42"), record('R', false, "       1", " 500001.0", "010101")},
         {1, "L7", 0, 1, 0, YearTime(0, 100, 1, 1, 1), NoTime, 1, {{500001.0, 6700000.0}}, {}}},
        {"other records and EOF",
         PxSPS1File,
         {"C COMMENT", record('S', false, "       1", " 500001.0", "010101"), "EOF",
          record('S', false, "       2", " 500002.0", "010102")},
         {1, "L7", 0, 1, 0, YearTime(0, 100, 1, 1, 1), NoTime, 0, {{500001.0, 6700000.0}}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectDetails(ScanText(JoinLines(c.lines), c.type, true), c.expected);
    }
}

// --- P1/11 rules

constexpr const char* P111Headers = "IOGP,P1/11,1,1.1,0\n"
                                    "HC,1,1,0,Unit of Measure,3,second,time,2,3\n"
                                    "HC,1,1,0,Unit of Measure,4,Julian date,time,12,4\n"
                                    "HC,1,1,0,Unit of Measure,5,relative time,time,10,5\n"
                                    "HC,1,2,0,Time Reference System,1,From 2013,,,1,2013:04:30,3\n"
                                    "HC,1,2,0,Time Reference System,2,Local,,,2,2013:04:30,3\n"
                                    "HC,1,2,0,Time Reference System,3,GPS,,,1,1980:01:06,4\n"
                                    "HC,1,2,0,Time Reference System,4,Days,,,1,2013:04:30,5\n"
                                    "HC,1,2,0,Time Reference System,5,Bad epoch,,,1,2013-04-30,3\n"
                                    "H1,1,0,0,Position Record Type,1,,,,1,\n"
                                    "H1,1,0,0,Position Record Type,2,,,,2,\n"
                                    "H1,1,0,0,Position Record Type,3,,,,3,\n"
                                    "H1,1,0,0,Position Record Type,4,,,,4,\n"
                                    "H1,1,0,0,Position Record Type,5,,,,5,\n"
                                    "H1,1,0,0,Position Record Type,6,,,,9,\n"
                                    "H1,2,0,0,Receiver Record Type,1,,,,,3,\n";

std::string P111Record(const std::string& kind, int point, const std::string& time, int recordType,
                       const std::string& easting = "500000.0", const std::string& northing = "6700000.0") {
    return kind + ",0,L9,," + std::to_string(point) + ",1,1," + time + ",,," + std::to_string(recordType) +
           ",0," + easting + "," + northing + ",0.0";
}

TEST_F(ScanTest, P111TimesGoThroughTheTimeReferenceSystemOfTheRecordType) {
    const double april30 = CalendarDays(2013, 4, 30);
    const struct {
        std::string time;
        int recordType;
        double expected;
    } cases[] = {
        {"3600", 1, april30 + 1.0 / 24},           // seconds from the epoch of a date-based system
        {"5400.5", 1, april30 + 5400.5 / 86'400},  // decimal seconds
        {"3600", 2, 1.0 / 24},                     // a system that is not date based counts from 1899-12-30
        {"2013:120:12:00:00.5", 3, april30 + 0.5}, // a calendar date keeps its own origin
        {"1:12:00:00", 4, april30 + 1.5},          // relative days from the epoch
        {"3600", 5, 1.0 / 24},                     // an epoch not written YYYY:MM:DD is no epoch
        {"3600", 6, 0.0},                          // the record type names a system that is not defined
        {"3600", 7, 0.0},                          // no such record type
        {"abc", 1, 0.0},                           // a time that does not convert is no time, not 1868
        {"", 1, 0.0},
        {"2013:120:12:00:00", 3, 0.0}, // not a Julian date and time: no fraction
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time + " of record type " + std::to_string(c.recordType));
        const std::string text = std::string(P111Headers) + P111Record("P1", 1, c.time, c.recordType) + "\n";
        const P1FileDetails details = ScanText(text, PxP111File, true);
        EXPECT_NEAR(details.firstTimeStamp.dateTime.Value(), c.expected, 1e-8);
        EXPECT_NEAR(details.lastTimeStamp.dateTime.Value(), c.expected, 1e-8);
    }
}

TEST_F(ScanTest, P111RecordsPositionsAndHeaders) {
    const std::string headers = P111Headers;
    const struct {
        const char* name;
        std::string text;
        Expected expected;
    } cases[] = {
        {"a source record first: the next positioned point gives the first position",
         headers + P111Record("S1", 7, "60", 1, "1.0", "2.0") + "\n" +
             P111Record("P1", 0, "61", 1, "3.0", "4.0") + "\n" + P111Record("P1", 8, "62", 1, "5.0", "6.0") +
             "\n" + P111Record("P1", 9, "63", 1, "7.0", "8.0") + "\n" +
             P111Record("S1", 10, "64", 1, "9.0", "9.0") + "\n",
         {1,
          "L9",
          0,
          7,
          10,
          DateTime(CalendarDays(2013, 4, 30, 0, 1, 0)),
          DateTime(CalendarDays(2013, 4, 30, 0, 1, 4)),
          -1,
          {{5.0, 6.0}},
          {{7.0, 8.0}}}},
        {"the same point twice gives one position; receivers count for the last point",
         headers + P111Record("P1", 1, "60", 1, "1.0", "1.0") + "\n" +
             P111Record("P1", 2, "61", 1, "2.0", "2.0") + "\n" + P111Record("P1", 2, "62", 1, "3.0", "3.0") +
             "\n" + P111Record("R1", 3, "2013:120:00:01:03.0", 1) + "\n",
         {1,
          "L9",
          0,
          1,
          3,
          DateTime(CalendarDays(2013, 4, 30, 0, 1, 0)),
          DateTime(CalendarDays(2013, 4, 30, 0, 1, 3)),
          -1,
          {{1.0, 1.0}},
          {{2.0, 2.0}}}},
        {"a cut last record keeps the last time of the last record taken",
         headers + P111Record("P1", 1, "60", 1) + "\n" + P111Record("P1", 2, "61", 1) +
             "\nP1,0,L9,,3,1,1,62,,,1",
         {1,
          "L9",
          0,
          1,
          2,
          DateTime(CalendarDays(2013, 4, 30, 0, 1, 0)),
          DateTime(CalendarDays(2013, 4, 30, 0, 1, 1)),
          -1,
          {{500000.0, 6700000.0}},
          {{500000.0, 6700000.0}}}},
        {"headers after the first record are not read; lower-case identifiers of headers are",
         "OGP,P1,1,1.0\nhc,1,1,0,Unit of Measure,3,second,time,2,3\n"
         "HC,1,2,0,Time Reference System,1,From 2013,,,1,2013:04:30,3\nH1,1,0,0,Position Record "
         "Type,1,,,,1,\n"
         "H1,0,2,0,Line Details,8,23,\n" +
             P111Record("P1", 1, "60", 1) +
             "\nH1,0,2,0,Line Details,8,99,\nH1,1,0,0,Position Record Type,1,,,,2,\n" +
             P111Record("P1", 2, "61", 1) + "\n",
         {0,
          "L9",
          23,
          1,
          2,
          DateTime(CalendarDays(2013, 4, 30, 0, 1, 0)),
          DateTime(CalendarDays(2013, 4, 30, 0, 1, 1)),
          -1,
          {{500000.0, 6700000.0}},
          {{500000.0, 6700000.0}}}},
        {"a file identification in lower case, and line details that are not number 8",
         "iogp,P1/11,1,1.0\nH1,0,2,0,Line Details,7,23,\n" + P111Record("R1", 1, "x", 1) + "\n",
         {1, "L9", 0, 1, 0, NoTime, NoTime, -1, {}, {}}},
        {"another format version; records of fewer than 14 fields are not taken",
         "IOGP,P1/11,1,2.0\nP1,0,L9,,1,1,1,60,,,1,0,5.0\n" + P111Record("P1", 2, "x", 1) + "\n",
         {2, "L9", 0, 2, 0, NoTime, NoTime, -1, {{500000.0, 6700000.0}}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectDetails(ScanText(c.text, PxP111File, true), c.expected);
    }
}

// --- bounded cost and input that is not what it claims

TEST_F(ScanTest, ReadersReadNoFurtherThanTheLeadWithoutTheirRecords) {
    // A line feed, then a line of 30 MB; and 12 MB of comment headers before the first data record.
    const std::string oneLine = Write("one-line.txt", "\n" + std::string(30'000'000, 'H'));
    std::string comments;
    while (comments.size() < 12'000'000)
        comments += Header("H2600", "COMMENT") + "\n";
    const std::string noRecords =
        Write("comments.txt", comments + P190Record('S', "A", "1", "1", "1", "1") + "\n");
    for (const int type : {PxP190File, PxSPS1File, PxSPS2File, PxP111File}) {
        for (const std::string& path : {oneLine, noRecords}) {
            SCOPED_TRACE(path + " read as type " + std::to_string(type));
            EXPECT_EQ(P1File::DetectFileType(path), -1);
            const std::unique_ptr<P1File> reader = MakeReader(type, path, true);
            const auto source = App::CreateStreamSource(path);
            EXPECT_TRUE(reader->Scan(*source));
            EXPECT_LE(source->Position(), P1ScanLines::LeadLimit);
            EXPECT_EQ(reader->GetDetails().lineName, "");
            EXPECT_FALSE(reader->GetDetails().firstPositionSet);
        }
    }
}

TEST_F(ScanTest, DetectionGivesUpAfterTheLead) {
    const std::string comment = "C COMMENT THAT DECIDES NOTHING\n";
    std::string comments;
    while (comments.size() < P1ScanLines::LeadLimit)
        comments += comment;
    const std::string header = "H0100SURVEY AREA\n";
    EXPECT_EQ(P1File::DetectFileType(Write("late.p190", comments + header)), -1);
    EXPECT_EQ(
        P1File::DetectFileType(Write("early.p190", comments.substr(0, comment.size() * 30'000) + header)),
        PxP190File);
}

TEST_F(ScanTest, GarbageAndBinaryFilesEndWithAClearResult) {
    TestSupport::WriteNoiseFile(dir.File("noise.bin"), 3 << 20);
    const std::string noise = dir.File("noise.bin");
    const std::string zeros = Write("records.bin", std::string(4800, '\0')); // 60 records of 80 bytes
    const std::string empty = Write("empty.p190", "");
    const std::string crOnly = Write("cr.p190", "H0100AREA\rS1001  1\r");
    for (const int type : {PxP190File, PxSPS1File, PxSPS2File, PxP111File}) {
        for (const std::string& path : {noise, zeros, empty, crOnly}) {
            for (const bool scanToEnd : {false, true}) {
                SCOPED_TRACE(path + " read as type " + std::to_string(type) +
                             (scanToEnd ? " to the end" : ""));
                EXPECT_TRUE(MakeReader(type, path, scanToEnd)->ScanFile());
            }
        }
    }
}

TEST_F(ScanTest, FilesThatCannotBeReadFailTheScan) {
    bool succeeded = true;
    Scan(dir.File("missing.p190"), PxP190File, true, &succeeded);
    EXPECT_FALSE(succeeded);

    // A zip entry whose data is damaged past its first records.
    std::string content = WithLineEnds(Fixture("line1001.p190"), "\r\n");
    for (int point = 1000; content.size() < 3'000'000; ++point)
        content += P190Record('S', "1001", std::to_string(point), std::to_string(point * 7) + ".0",
                              "6543210.9", "285120005") +
                   "\r\n";
    const std::string archive = Place("damaged.p190", content, true);
    const auto archiveSize = static_cast<std::streamoff>(std::filesystem::file_size(archive));
    std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(archiveSize / 2);
    file.write("\xFF\x00\xFF\x00\xFF\x00\xFF\x00", 8);
    file.close();
    const P1FileDetails details = Scan(archive, PxP190File, true, &succeeded);
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(details.firstPointNumber, 101); // what was read before the damage
}

} // namespace
