#include "survey/ProcessorP190UnDecimate.h"

#include "tests/support/P1Fixtures.h"
#include "tests/survey/RecordingWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Domain::ProcessorP190UnDecimate;
using TestSupport::P190Receiver;
using TestSupport::P190ReceiverRecord;

using Lines = std::vector<std::string>;

Lines UnDecimate(const Lines& lines) {
    ProcessorP190UnDecimate processor;
    return SurveyTest::RunLines(processor, lines);
}

std::string Blanks(size_t count) {
    return std::string(count, ' ');
}

TEST(ProcessorP190UnDecimateTest, RestoresEightyColumnRecords) {
    EXPECT_EQ(UnDecimate({"S SOURCE", "R1,345.6,456.7,12.5,A", "S NEXT"}),
              (Lines{"S SOURCE", "R   1    345.6    456.712.5" + Blanks(52) + "A", "S NEXT"}));
    EXPECT_EQ(UnDecimate({"R1,345.6,456.7,12.5,2,12.2,-0.5,12.4,3,12.3,-0.3,12.6,A", "R4,12.2,-0.4,12.5,A"}),
              (Lines{P190ReceiverRecord({P190Receiver{1, 3456, 4567, 125}, P190Receiver{2, 3578, 4562, 124},
                                         P190Receiver{3, 3701, 4559, 126}},
                                        'A'),
                     P190ReceiverRecord({P190Receiver{4, 3823, 4555, 125}}, 'A')}));
}

TEST(ProcessorP190UnDecimateTest, ABlockComesBackCableByCable) {
    EXPECT_EQ(UnDecimate({"R1,1.0,2.0,3.0,a", "R2,1.0,0.0,3.0,A", "R3,1.0,0.0,3.0,1", "R4,1.0,0.0,3.0,1",
                          "R5,1.0,0.0,3.0,1", "R6,1.0,0.0,3.0,1", "R7,1.0,0.0,3.0, ", "H2600 END"}),
              (Lines{P190ReceiverRecord({P190Receiver{3, 30, 20, 30}, P190Receiver{4, 40, 20, 30},
                                         P190Receiver{5, 50, 20, 30}},
                                        '1'),
                     P190ReceiverRecord({P190Receiver{6, 60, 20, 30}}, '1'),
                     P190ReceiverRecord({P190Receiver{2, 20, 20, 30}}, 'A'),
                     P190ReceiverRecord({P190Receiver{1, 10, 20, 30}}, 'a'),
                     P190ReceiverRecord({P190Receiver{7, 70, 20, 30}}, ' '), "H2600 END"}));
}

TEST(ProcessorP190UnDecimateTest, ValuesComeBackAsTheyWerePrinted) {
    const struct {
        std::string compact;
        std::string record;
    } cases[] = {
        {"R1,1.0,9999999.9,8.0,A", P190ReceiverRecord({P190Receiver{1, 10, 99'999'999, 80}}, 'A')},
        {"R1,1.0,2.0,-12.0,A", "R   1      1.0      2.0 -12" + Blanks(52) + "A"},
        {"R1,1.0,2.0,-999.0,,", "R   1      1.0      2.0-999" + Blanks(52) + ","},
        {"R9999,-999999.9,0.0,1234.0,\xE9", "R9999-999999.9      0.01234" + Blanks(52) + "\xE9"},
        // Older decimators printed an absent group with its number and zeros; the group after it is absolute.
        {"R1,345.6,456.7,12.5,0,0.0,0.0,0.0,3,370.1,455.9,12.6,A",
         P190ReceiverRecord({P190Receiver{1, 3456, 4567, 125}, P190Receiver{3, 3701, 4559, 126}}, 'A')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnDecimate({c.compact}), Lines{c.record}) << c.compact;
}

// Lines the decimator copies: they do not begin as a compact line does, or hold no receiver. A file that was
// never decimated holds records only, and they are copied too.
TEST(ProcessorP190UnDecimateTest, LinesTheDecimatorCopiesAreCopiedInTheirPlace) {
    const std::string record = P190ReceiverRecord({P190Receiver{1, 4'567'890, 65'432'100, 80}}, 'A');
    {
        ProcessorP190UnDecimate processor;
        EXPECT_EQ(SurveyTest::RunLines(processor, {record, record}), (Lines{record, record}));
        EXPECT_EQ(processor.Refusal(), "");
        EXPECT_FALSE(processor.FoundLinesToRewrite());
    }
    const Lines copied = {
        "R   1 4567890.1", // short R lines are left as they are by decimation
        "R",
        "Rx,2.0,3.0,4.0,A",
        "R,2.0,3.0,4.0,A",
        "R0,0.0,0.0,0.0,A", // no receiver in it
    };
    for (const std::string& line : copied) {
        ProcessorP190UnDecimate processor;
        EXPECT_EQ(SurveyTest::RunLines(processor, {"R7,1.0,1.0,1.0,B", line, "R8,1.0,1.0,1.0,B"}),
                  (Lines{P190ReceiverRecord({P190Receiver{7, 10, 10, 10}}, 'B'), line,
                         P190ReceiverRecord({P190Receiver{8, 20, 20, 10}}, 'B')}))
            << line;
        EXPECT_EQ(processor.Refusal(), "") << line;
    }
}

// A line that begins as a compact line does but is not one the decimator writes, or whose values its record
// cannot hold exactly, has been damaged; the receivers after it would be rebuilt from wrong values.
TEST(ProcessorP190UnDecimateTest, DamagedLinesAreRefusedWithTheirNumber) {
    const Lines damaged = {
        "R16,0.0,1.0,17,0.0,1.0,6.0,18,-0.1,1.0,6.0,1", // a value missing
        "R1,2.0,3.0,A",
        "R1,2.0,3.0,4.0,5,A",                                         // a group cut short
        "R1,2.0,3.0,4.0,2,1.0,1.0,1.0,3,1.0,1.0,1.0,4,1.0,1.0,1.0,A", // four groups
        "R1,2.0,x,4.0,A",
        "R1,2.0,3.0,4.0A",
        "R1,2.0,3.0,4.0,",
        "R1,,3.0,4.0,A",
        // Values the decimator never writes so, which would be rounded or read otherwise.
        "R16,0.0,1.0,6.07,1",
        "R16,0.05,1.0,6.0,1",
        "R16,0.0,1.0, 6.0,1",
        "R16,1e1,1.0,6.0,1",
        "R 16,0.0,1.0,6.0,1",
        "R+16,0.0,1.0,6.0,1",
        // Values a record cannot hold.
        "R16,99999999.9,1.0,6.0,1",
        "R16,-10000000.0,1.0,6.0,1",
        "R16,0.0,1.0,1234.5,1",
        "R16,0.0,1.0,-1000.0,1",
        "R10000,1.0,1.0,1.0,A",
        "R16,0.0,1.0,6.0,99999,0.0,1.0,6.0,1",
        "R1,500000.0,10000061.1,9.0,1", // a northing nine columns cannot hold
        // A group numbered below 1 beside a receiver, in a form no decimator writes.
        "R0,12.5,0.0,9.0,5,1.0,1.0,1.0,1",
        "R-5,12.5,0.0,9.0,5,1.0,1.0,1.0,1",
        "R5,1.0,1.0,1.0,0,0.0,0.0,0.0,1",
        // A record that decimation would have rewritten.
        P190ReceiverRecord({P190Receiver{1, 4'567'890, 65'432'100, 80}}, 'A'),
    };
    for (const std::string& line : damaged) {
        ProcessorP190UnDecimate processor;
        SurveyTest::RunLines(processor, {"H0100", "R7,1.0,1.0,1.0,B", line, "R8,1.0,1.0,1.0,B"});
        EXPECT_EQ(processor.Refusal(), "The decimated file is damaged at line 3: " + line);
    }
    // Such a record before the first compact line is named once a compact line shows the file decimated.
    {
        const std::string record = P190ReceiverRecord({P190Receiver{1, 4'567'890, 65'432'100, 80}}, 'A');
        ProcessorP190UnDecimate processor;
        SurveyTest::RunLines(processor, {"H0100", record, record, "R8,1.0,1.0,1.0,B"});
        EXPECT_EQ(processor.Refusal(), "The decimated file is damaged at line 2: " + record);
    }
    // Only the first 80 bytes are named, with control characters written out.
    ProcessorP190UnDecimate processor;
    const std::string longLine = "R1,2.0,\t" + std::string(100, '3');
    SurveyTest::RunLines(processor, {longLine});
    EXPECT_EQ(processor.Refusal(),
              "The decimated file is damaged at line 1: R1,2.0,\\t" + std::string(72, '3') + "...");
}

} // namespace
