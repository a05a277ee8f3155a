#include "survey/P190FileBuilder.h"

#include "survey/UkooaFileBuilder.h"
#include "tests/survey/RecordingWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Domain;
using SurveyTest::RecordingWriter;

UkooaRxRecord Receiver(int number, double easting, double northing, double depth) {
    UkooaRxRecord record;
    record.receiver = number;
    record.easting = easting;
    record.northing = northing;
    record.depth = depth;
    return record;
}

std::vector<std::string> Write(const UkooaRxRecordsForShot& receivers, int coordinateMode = 0) {
    RecordingWriter writer;
    UkooaFileBuilderParms parms;
    parms.coordinateMode = coordinateMode;
    const auto builder = UkooaFileBuilder::Create(PxP190File, &writer, parms);
    builder->WriteReceiverRecords(receivers);
    return writer.lines;
}

std::string Blanks(size_t count) {
    return std::string(count, ' ');
}

TEST(P190FileBuilderTest, HeaderLinesAreEightyColumns) {
    RecordingWriter writer;
    const auto builder = UkooaFileBuilder::Create(PxP190File, &writer, {});
    builder->WriteEof();
    builder->WriteComment(std::string(90, 'c'));
    builder->WriteComments({"ONE", "TWO"});
    builder->WriteLine("AS IT IS");
    EXPECT_EQ(builder->GetCommentCode(), "H2600");
    EXPECT_EQ(writer.lines,
              (std::vector<std::string>{"EOF" + Blanks(77), "H2600 " + std::string(74, 'c'),
                                        "H2600 ONE" + Blanks(71), "H2600 TWO" + Blanks(71), "AS IT IS"}));
}

TEST(P190FileBuilderTest, ReceiversGoThreeToARecordCableByCable) {
    UkooaRxRecordsForShot receivers;
    for (int r = 1; r <= 5; ++r)
        receivers[CableIndex('1')].push_back(Receiver(r, 456789.0 + r, 6543210.5, 8.0));
    receivers[CableIndex('a')].push_back(Receiver(7, 1.5, -2.5, 12.5));
    receivers[CableIndex('A')].push_back(Receiver(9999, 9999999.9, 9999999.9, -9.9));
    receivers[CableIndex(' ')].push_back(Receiver(3, 0.0, 0.0, 0.0));
    receivers[CableIndex('#')].push_back(Receiver(4, 0.0, 0.0, 0.0));

    const std::string group0 = "   0      0.0      0.0 0.0";
    EXPECT_EQ(Write(receivers),
              (std::vector<std::string>{
                  "R   1 456790.06543210.5 8.0   2 456791.06543210.5 8.0   3 456792.06543210.5 8.01",
                  "R   4 456793.06543210.5 8.0   5 456794.06543210.5 8.0" + Blanks(26) + "1",
                  "R99999999999.99999999.9-9.9" + Blanks(52) + "A",
                  "R   7      1.5     -2.512.5" + Blanks(52) + "a",
                  // Cable bytes outside the alphabet come back as they were, after it.
                  "R   3" + group0.substr(4) + Blanks(52) + " ",
                  "R   4" + group0.substr(4) + Blanks(52) + "#",
              }));
}

TEST(P190FileBuilderTest, ValuesFitTheirColumns) {
    const struct {
        UkooaRxRecord receiver;
        int mode;
        std::string group;
        bool fits;
    } cases[] = {
        {Receiver(1, 1.0, 2.0, 99.9), 0, "   1      1.0      2.099.9", true},
        {Receiver(1, 1.0, 2.0, 100.0), 0, "   1      1.0      2.0 100", true},
        {Receiver(1, 1.0, 2.0, -9.9), 0, "   1      1.0      2.0-9.9", true},
        {Receiver(1, 1.0, 2.0, -10.0), 0, "   1      1.0      2.0 -10", true},
        {Receiver(1, 1.0, 2.0, -999.0), 0, "   1      1.0      2.0-999", true},
        {Receiver(1, 1.0, 2.0, 9999.0), 0, "   1      1.0      2.09999", true},
        {Receiver(1, 1.0, 2.0, -1000.0), 0, "   1      1.0      2.09999", false},
        {Receiver(1, 1.0, 2.0, -0.04), 0, "   1      1.0      2.0 0.0", true},
        // The northing is reduced only where one decimal has no room: 9,999,999.9 still has.
        {Receiver(1, 1.0, 9999999.9, 8.0), 0, "   1      1.09999999.9 8.0", true},
        {Receiver(1, 1.0, 9999999.8, 8.0), 0, "   1      1.09999999.8 8.0", true},
        {Receiver(1, 1.0, 10000000.0, 8.0), 0, "   1      1.0      0.0 8.0", true},
        {Receiver(1, 1.0, 12345678.9, 8.0), 0, "   1      1.02345678.9 8.0", true},
        {Receiver(1, 1.0, 9999999.9, 8.0), 1, "   1      1.09999999.9 8.0", true},
        {Receiver(1, 1.4, 12345678.9, 8.0), 1, "   1        1 12345679 8.0", true},
        {Receiver(1, 1.4, 2.6, 8.0), 2, "   1        1        3 8.0", true},
        {Receiver(10000, 1.0, 2.0, 8.0), 0, "10000      1.0      2.0 8.0", false},
        {Receiver(1, 10000000.0, 2.0, 8.0), 0, "   110000000.0      2.0 8.0", false},
        {Receiver(1, -1000000.0, 2.0, 8.0), 0, "   1-1000000.0      2.0 8.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P190FileBuilder::FormatReceiverGroup(c.receiver, c.mode), c.group) << c.group;
        EXPECT_EQ(P190FileBuilder::FitsReceiverGroup(c.receiver, c.mode), c.fits) << c.group;
    }
}

TEST(P190FileBuilderTest, GroupsInTenthsAreWrittenAsAnyOtherGroup) {
    const int64_t values[] = {0,          -1,         1,           -99,         -100,        999,
                              1'000,      1'005,      1'015,       -1'005,      -1'015,      9'994,
                              99'990,     99'995,     99'996,      -9'990,      -9'995,      -10'000,
                              -9'999'999, 99'999'999, 100'000'000, 199'999'999, 200'000'000, -10'000'000};
    // Each value in each field, the others ordinary.
    for (const int64_t value : values) {
        for (int field = 0; field < 3; ++field) {
            P190FileBuilder::GroupTenths group{9999, 4'567'890, 65'432'100, 80};
            (field == 0 ? group.easting : field == 1 ? group.northing : group.depth) = value;
            const UkooaRxRecord receiver =
                Receiver(group.receiver, group.easting / 10.0, group.northing / 10.0, group.depth / 10.0);
            SCOPED_TRACE(std::to_string(value) + " in field " + std::to_string(field));
            char columns[P190FileBuilder::ReceiverGroupWidth];
            const bool fits = P190FileBuilder::FormatGroupColumns(group, columns);
            EXPECT_EQ(fits, P190FileBuilder::FitsReceiverGroup(receiver, 0));
            EXPECT_EQ(fits, P190FileBuilder::GroupFits(group));
            if (!fits)
                continue;
            EXPECT_EQ(std::string(columns, sizeof columns),
                      P190FileBuilder::FormatReceiverGroup(receiver, 0));
            // What is written reads back, and is written again the same.
            P190FileBuilder::GroupTenths back;
            ASSERT_TRUE(P190FileBuilder::ReadGroupColumns(std::string_view(columns, sizeof columns), back));
            char again[P190FileBuilder::ReceiverGroupWidth];
            ASSERT_TRUE(P190FileBuilder::FormatGroupColumns(back, again));
            EXPECT_EQ(std::string(again, sizeof again), std::string(columns, sizeof columns));
        }
    }
}

TEST(P190FileBuilderTest, GroupColumnsReadOnlyWhenTheyAreWrittenBackAsTheyStand) {
    const std::string numbers[] = {"   1", "0001", "0468", "9999", "   0", "0000",
                                   "  -1", "1   ", "+  1", "    ", " 1 2"};
    const std::string coordinates[] = {"      0.0", "     -0.1", "9999999.9", "-999999.9", "    345.6",
                                       "     -0.0", "   0345.6", "   345.60", "  345.6  ", "    345. ",
                                       "       .5", "      1e2", "         ", "   12x.4 ", "\t   345.6"};
    const std::string depths[] = {" 0.0", "-9.9", "99.9", " 100", " -10", "9999", "-999", "  12", "12.5",
                                  " 8.0", "-0.0", "  -0", "    ", "9.99", "1e1 ", " 010", "100 "};
    int read = 0;
    for (const std::string& number : numbers)
        for (const std::string& easting : coordinates)
            for (const std::string& northing : coordinates)
                for (const std::string& depth : depths) {
                    const std::string columns = number + easting + northing + depth;
                    P190FileBuilder::GroupTenths group;
                    if (!P190FileBuilder::ReadGroupColumns(columns, group))
                        continue;
                    ++read;
                    char written[P190FileBuilder::ReceiverGroupWidth];
                    ASSERT_TRUE(P190FileBuilder::FormatGroupColumns(group, written)) << columns;
                    const std::string padded = std::string(4 - std::to_string(group.receiver).size(), ' ') +
                                               std::to_string(group.receiver);
                    EXPECT_EQ(std::string(written, sizeof written), padded + columns.substr(4)) << columns;
                }
    // Of these, 4 numbers, 5 eastings and northings and 9 depths read as the writer prints them.
    EXPECT_EQ(read, 4 * 5 * 5 * 9);
}

TEST(P190FileBuilderTest, AnOverlongGroupIsCutAtColumnEighty) {
    UkooaRxRecordsForShot receivers;
    receivers[1] = {Receiver(1, 1.0, 2.0, 8.0), Receiver(2, 1.0, 2.0, 8.0), Receiver(12345, 1.0, 2.0, 8.0)};
    const auto lines = Write(receivers);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 80u);
    EXPECT_EQ(lines[0].substr(53), "12345      1.0      2.0 8.0"); // the cable character is lost
}

} // namespace
