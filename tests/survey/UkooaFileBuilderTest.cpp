#include "survey/UkooaFileBuilderBase.h"

#include "app/StreamWriter.h"
#include "survey/P190FileBuilder.h"
#include "survey/P698FileBuilder.h"
#include "survey/SPSFileBuilder.h"
#include "tests/support/DiskLimits.h"
#include "tests/support/LocaleGuard.h"
#include "tests/support/TempDir.h"
#include "tests/survey/RecordingWriter.h"
#include "tests/survey/UkooaRecordLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// What every UKOOA builder shares: the factory, record widths, comments, waypoints, details, file and end
// records, height fields, the issue date, and how failures are reported. Expected lines are written from
// the formats' column layouts.
namespace {

using namespace Domain;
using SurveyTest::Blanks;
using SurveyTest::RecordingWriter;

// Fails from its `failAt`-th line on, as a writer whose disk is full does.
class FailingWriter final : public App::StreamWriter {
public:
    explicit FailingWriter(size_t failAt) : StreamWriter("full.p190"), failAt(failAt) {}
    void WriteLine(std::string_view text) override {
        if (++count >= failAt)
            WriteFailed();
        else
            lines.emplace_back(text);
    }
    void WritePart(std::string_view) override {} // the builders write whole lines
    bool Close() override { return !HasErrors(); }

    std::vector<std::string> lines;

private:
    size_t failAt;
    size_t count = 0;
};

struct Built {
    RecordingWriter writer;
    std::unique_ptr<UkooaFileBuilder> builder;

    explicit Built(int type, const UkooaFileBuilderParms& parms = {})
        : builder(UkooaFileBuilder::Create(type, &writer, parms)) {}
};

TEST(UkooaFileBuilderTest, TheFactoryGivesAWriterForEveryFormat) {
    RecordingWriter writer;
    const auto p190 = UkooaFileBuilder::Create(PxP190File, &writer, {});
    const auto sps1 = UkooaFileBuilder::Create(PxSPS1File, &writer, {});
    const auto sps2 = UkooaFileBuilder::Create(PxSPS2File, &writer, {});
    const auto p698 = UkooaFileBuilder::Create(P698FileBuilder::FileType, &writer, {});
    EXPECT_NE(dynamic_cast<P190FileBuilder*>(p190.get()), nullptr);
    EXPECT_NE(dynamic_cast<SPSFileBuilder*>(sps1.get()), nullptr);
    EXPECT_NE(dynamic_cast<SPSFileBuilder*>(sps2.get()), nullptr);
    EXPECT_NE(dynamic_cast<P698FileBuilder*>(p698.get()), nullptr);
    EXPECT_EQ(p190->GetCommentCode(), "H2600");
    EXPECT_EQ(sps1->GetCommentCode(), "H26");
    EXPECT_EQ(sps2->GetCommentCode(), "H26");
    EXPECT_EQ(p698->GetCommentCode(), "H2100");
    for (const int type : {-1, 3, 5})
        EXPECT_EQ(UkooaFileBuilder::Create(type, &writer, {}), nullptr) << type;
}

TEST(UkooaFileBuilderTest, PointRecordsHaveTheirFormatsWidth) {
    const struct {
        int type;
        bool fractional;
        bool extended;
        bool separate;
        size_t width;
    } cases[] = {
        {PxP190File, false, false, false, 80}, {PxP190File, true, false, false, 86},
        {PxP190File, true, false, true, 80},   {PxSPS1File, false, false, false, 80},
        {PxSPS1File, true, false, false, 87},  {PxSPS2File, true, false, false, 87},
        {PxSPS2File, false, true, false, 107}, {PxSPS2File, true, true, false, 107},
        {PxSPS1File, true, false, true, 80},   {P698FileBuilder::FileType, true, false, false, 86},
    };
    for (const auto& c : cases) {
        UkooaFileBuilderParms parms;
        parms.writeDepth = parms.writeTime = true;
        parms.fractionalSeconds = c.fractional;
        parms.spsExtended = c.extended;
        parms.separateTimeRecords = c.separate;
        Built built(c.type, parms);
        UkooaPointRecord point;
        point.lineName = "L1";
        point.time = {2024, 12, 1, 2, 3, 3.5};
        EXPECT_TRUE(built.builder->WritePointRecord(point));
        ASSERT_EQ(built.writer.lines.size(), 1u);
        EXPECT_EQ(built.writer.lines[0].size(), c.width)
            << c.type << c.fractional << c.extended << c.separate;
    }
}

TEST(UkooaFileBuilderTest, SharedRecords) {
    Built built(PxP190File);
    UkooaFileBuilder& b = *built.builder;
    EXPECT_TRUE(b.WriteEof());
    // Cut at 80 columns, and the cut reported.
    EXPECT_FALSE(b.WriteComment(std::string(90, 'c')));
    EXPECT_TRUE(b.WriteComments({"ONE", "TWO"}));
    EXPECT_TRUE(b.WriteLine("AS IT IS"));
    EXPECT_FALSE(b.WriteHeaderLine(std::string(85, 'h')));
    EXPECT_TRUE(b.WriteHeaderLine("H" + Blanks(90))); // only blanks are cut
    EXPECT_TRUE(b.WriteCommentRecord("CAPTION", "VALUE"));
    EXPECT_TRUE(b.WriteCommentRecordIfSet("NOT WRITTEN", ""));
    EXPECT_TRUE(
        b.WriteDetailsRecord("H0102", "VESSEL DETAILS", {"Ocean Star", {"1", "", "22", "333", "4444"}}));
    EXPECT_TRUE(b.WriteWaypoint(456789.04, 6543210.06));
    EXPECT_EQ(built.writer.lines,
              (std::vector<std::string>{
                  "EOF" + Blanks(77),
                  "H2600 " + std::string(74, 'c'),
                  "H2600 ONE" + Blanks(71),
                  "H2600 TWO" + Blanks(71),
                  "AS IT IS",
                  std::string(80, 'h'),
                  "H" + Blanks(79),
                  "H2600CAPTION                    VALUE" + Blanks(43),
                  // Name in 24 columns, then five identifiers right-aligned in four columns each.
                  "H0102VESSEL DETAILS             Ocean Star                 1      22 3334444    ",
                  // Caption padded to 45 columns, then easting and northing "%10.1f".
                  "H2600 WAYPOINT (E, N)" + Blanks(24) + "  456789.0 6543210.1" + Blanks(15),
              }));
    for (const std::string& line : built.writer.lines) {
        if (line != "AS IT IS") {
            EXPECT_EQ(line.size(), 80u);
        }
    }
    EXPECT_EQ(b.GetErrors(),
              (std::vector<std::string>{
                  "A value does not fit its columns in the record: H2600 " + std::string(90, 'c'),
                  "A value does not fit its columns in the record: " + std::string(85, 'h'),
              }));
}

TEST(UkooaFileBuilderTest, WaypointsInWholeNumbersOutsideTheDecimalModes) {
    UkooaFileBuilderParms parms;
    parms.coordinateMode = 2;
    Built built(PxSPS2File, parms);
    EXPECT_TRUE(built.builder->WriteWaypoint(456789.5, 6543210.4));
    EXPECT_EQ(built.writer.lines[0],
              "H26 WAYPOINT (E, N)" + Blanks(26) + "    456790   6543210" + Blanks(15));
}

TEST(UkooaFileBuilderTest, FileRecords) {
    UkooaFileBuilderParms parms;
    parms.fractionalSeconds = true; // the time still goes in whole seconds: the record has 80 columns
    Built built(PxP190File, parms);
    UkooaFileRecord record;
    record.name = "LINE01";
    record.number = 42;
    record.description = "RAW NAV";
    record.value = 1234.5;
    record.time = {2024, 5, 1, 2, 3, 3.999};
    EXPECT_TRUE(built.builder->WriteFileRecord(record));
    record.value = App::NullDouble;
    EXPECT_TRUE(built.builder->WriteFileRecord(record));
    record.value = 12345678.0; // eleven columns for ten
    EXPECT_FALSE(built.builder->WriteFileRecord(record));
    //  1 | 2-13 name | 6 blanks | 20-25 number | blank | 27-43 description | 3 blanks | 47-56 value |
    //  14 blanks | 71-79 day, hour, minute, second | 80 blank
    const std::string head =
        "F" + ("LINE01" + Blanks(6)) + Blanks(6) + "    42" + " " + ("RAW NAV" + Blanks(10)) + Blanks(3);
    EXPECT_EQ(built.writer.lines, (std::vector<std::string>{
                                      head + "   1234.50" + Blanks(14) + "005010203 ",
                                      head + Blanks(10) + Blanks(14) + "005010203 ",
                                      (head + "12345678.00" + Blanks(14) + "005010203").substr(0, 80),
                                  }));
    EXPECT_EQ(built.builder->GetErrors(),
              std::vector<std::string>{"A value does not fit its columns in the record: " + head +
                                       "12345678.00" + Blanks(14) + "005010203"});
}

TEST(UkooaFileBuilderTest, HeightFieldsKeepTheirWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        int width;
        const char* nines; // blankWhenOut false
        const char* blank; // blankWhenOut true
    } cases[] = {
        {12.34, 4, "12.3", "12.3"},         {99.9, 4, "99.9", "99.9"},
        {99.95, 4, " 100", " 100"},         {-9.9, 4, "-9.9", "-9.9"},
        {-9.96, 4, " -10", " -10"},         {0.0, 4, " 0.0", " 0.0"},
        {9999.0, 4, "9999", "9999"},        {-999.0, 4, "-999", "-999"},
        {9999.6, 4, "9999", "    "},        {-999.4, 4, "9999", "    "},
        {12345.0, 4, "9999", "    "},       {nan, 4, "9999", "    "},
        {1234.56, 6, "1234.6", "1234.6"},   {9999.9, 6, "9999.9", "9999.9"},
        {-999.9, 6, "-999.9", "-999.9"},    {12345.4, 6, " 12345", " 12345"},
        {-1000.0, 6, " -1000", " -1000"},   {999999.0, 6, "999999", "999999"},
        {-99999.0, 6, "-99999", "-99999"},  {1e6, 6, "999999", "      "},
        {-100000.0, 6, "999999", "      "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UkooaFileBuilderBase::FormatHeightField(c.value, c.width, false), c.nines) << c.value;
        EXPECT_EQ(UkooaFileBuilderBase::FormatHeightField(c.value, c.width, true), c.blank) << c.value;
    }
}

// In English whatever the locale, with a 12-hour clock.
TEST(UkooaFileBuilderTest, IssueDateText) {
    const TestSupport::CommaLocale locale;
    const struct {
        TDateTime time;
        const char* text;
    } cases[] = {
        {TDateTime::Encode(2024, 3, 5, 14, 7), "Tuesday 05 March 2024 - 02:07pm"},
        {TDateTime::Encode(2023, 1, 1, 0, 0), "Sunday 01 January 2023 - 12:00am"},
        {TDateTime::Encode(2000, 2, 29, 12, 30), "Tuesday 29 February 2000 - 12:30pm"},
        {TDateTime::Encode(1999, 12, 31, 23, 59, 59), "Friday 31 December 1999 - 11:59pm"},
        {TDateTime::Encode(1899, 12, 30, 9, 5), "Saturday 30 December 1899 - 09:05am"},
        {TDateTime::Encode(1899, 12, 29, 18, 0), "Friday 29 December 1899 - 06:00pm"},
        {TDateTime::Encode(1752, 9, 14, 11, 59), "Thursday 14 September 1752 - 11:59am"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UkooaFileBuilderBase::IssueDateText(c.time), c.text);
}

TEST(UkooaFileBuilderTest, AFailedOutputIsReportedOnce) {
    FailingWriter writer(3);
    const auto builder = UkooaFileBuilder::Create(PxP190File, &writer, {});
    EXPECT_TRUE(builder->WriteEof());
    EXPECT_TRUE(builder->WriteComment("written"));
    EXPECT_FALSE(builder->WriteComment("lost"));
    EXPECT_FALSE(builder->WriteComments({"lost", "lost too"}));
    EXPECT_FALSE(builder->WriteEof());
    EXPECT_EQ(writer.lines.size(), 2u);
    EXPECT_EQ(builder->GetErrors(), std::vector<std::string>{"Unable to write output file: full.p190"});

    const auto nowhere = UkooaFileBuilder::Create(PxSPS1File, nullptr, {});
    EXPECT_FALSE(nowhere->WriteEof());
    EXPECT_FALSE(nowhere->WritePointRecord({}));
    EXPECT_EQ(nowhere->GetErrors(), std::vector<std::string>{"No output to write the records to"});
}

// A full disk, made by a file size limit in a child process: the writes that no longer reach the file say
// so, and nothing is left under the file's name.
int WriteUntilTheDiskIsFull(const std::string& path) {
    const TestSupport::FileSizeLimit limit(16 * 1024);
    if (!limit.Active())
        return 2;
    const auto writer = App::CreateTextStreamWriter(path);
    const auto builder = UkooaFileBuilder::Create(PxP190File, writer.get(), {});
    UkooaPointRecord point;
    point.recordId = 'S';
    point.lineName = "L1";
    int refused = 0;
    for (int k = 0; k < 2000; ++k) {
        point.pointNumber = k;
        refused += builder->WritePointRecord(point) ? 0 : 1;
    }
    const bool reported =
        builder->GetErrors() ==
        std::vector<std::string>{"Unable to write output file: " + path + " (File too large)"};
    const bool closed = writer->Close();
    return refused > 0 && refused < 2000 && reported && !closed && !std::filesystem::exists(path) ? 0 : 1;
}

TEST(UkooaFileBuilderTest, AFullDiskIsReported) {
    const TestSupport::TempDir dir;
    EXPECT_EXIT(std::_Exit(WriteUntilTheDiskIsFull(dir.File("out.p190"))), ::testing::ExitedWithCode(0), "");
}

} // namespace
