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

TEST(ProcessorP190UnDecimateTest, LinesItCannotRestoreAreCopiedInTheirPlace) {
    const std::string record = P190ReceiverRecord({P190Receiver{1, 4'567'890, 65'432'100, 80}}, 'A');
    const Lines notCompact = {
        record,            // a file that was never decimated
        "R   1 4567890.1", // short R lines are left as they are by decimation
        "R",
        "R1,2.0,3.0,A",                             // too few fields
        "R1,2.0,3.0,4.0,5,A",                       // a group cut short
        "R1,2.0,3.0,4.0,2,1,1,1,3,1,1,1,4,1,1,1,A", // four groups
        "R1,2.0,x,4.0,A",
        "Rx,2.0,3.0,4.0,A",
        "R1,2.0,3.0,4.0A",
        "R0,0.0,0.0,0.0,A", // no receiver in it
    };
    for (const std::string& line : notCompact)
        EXPECT_EQ(UnDecimate({"R7,1.0,1.0,1.0,B", line, "R8,1.0,1.0,1.0,B"}),
                  (Lines{P190ReceiverRecord({P190Receiver{7, 10, 10, 10}}, 'B'), line,
                         P190ReceiverRecord({P190Receiver{8, 20, 20, 10}}, 'B')}))
            << line;
}

TEST(ProcessorP190UnDecimateTest, ValuesTooWideForARecordKeepTheirCompactLineAndTheChain) {
    EXPECT_EQ(
        UnDecimate({"R1,10000000.0,1.0,1.0,A", "R2,-5000000.0,1.0,1.0,A", "R10000,1.0,1.0,1.0,A",
                    "R3,1.0,1.0,-1000.0,A"}),
        (Lines{"R1,10000000.0,1.0,1.0,A", P190ReceiverRecord({P190Receiver{2, 50'000'000, 20, 10}}, 'A'),
               "R10000,1.0,1.0,1.0,A", "R3,1.0,1.0,-1000.0,A"}));
}

} // namespace
