#include "survey/ProcessorP190Decimate.h"

#include "tests/support/P1Fixtures.h"
#include "tests/survey/RecordingWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Domain::ProcessorP190Decimate;
using TestSupport::P190Receiver;
using TestSupport::P190ReceiverRecord;

const P190Receiver First{1, 3456, 4567, 125};  // 345.6, 456.7, depth 12.5
const P190Receiver Second{2, 3578, 4562, 124}; // 357.8, 456.2, 12.4
const P190Receiver Third{3, 3701, 4559, 126};  // 370.1, 455.9, 12.6
const P190Receiver Fourth{4, 3823, 4555, 125}; // 382.3, 455.5, 12.5

std::vector<std::string> Decimate(const std::vector<std::string>& lines) {
    ProcessorP190Decimate processor;
    return SurveyTest::RunLines(processor, lines);
}

std::string DecimateOne(const std::string& line) {
    const auto lines = Decimate({"H0100", line});
    return lines.size() == 2 ? lines[1] : "<" + std::to_string(lines.size()) + " lines>";
}

TEST(ProcessorP190DecimateTest, WritesDifferencesFromTheGroupBefore) {
    EXPECT_EQ(Decimate({"S SOURCE", P190ReceiverRecord({First, Second, Third}, 'A'),
                        P190ReceiverRecord({Fourth}, 'A')}),
              (std::vector<std::string>{"S SOURCE", "R1,345.6,456.7,12.5,2,12.2,-0.5,12.4,3,12.3,-0.3,12.6,A",
                                        "R4,12.2,-0.4,12.5,A"}));
}

TEST(ProcessorP190DecimateTest, RecordsBecomeOneCompactLine) {
    const std::string full = P190ReceiverRecord({First, Second, Third}, 'A');
    std::string unreadable = full;
    unreadable.replace(5, 9, "  12x.4  ");
    std::string negativeNumber = full;
    negativeNumber.replace(27, 4, "  -2");
    const struct {
        std::string line;
        std::string compact;
    } cases[] = {
        {full + "TRAILING BYTES", "R1,345.6,456.7,12.5,2,12.2,-0.5,12.4,3,12.3,-0.3,12.6,A"},
        // An absent group is left out; the next group is taken from the one before it.
        {P190ReceiverRecord({First, std::nullopt, Third}, 'A'), "R1,345.6,456.7,12.5,3,24.5,-0.8,12.6,A"},
        {P190ReceiverRecord({std::nullopt, Second, Third}, 'A'), "R2,357.8,456.2,12.4,3,12.3,-0.3,12.6,A"},
        {P190ReceiverRecord({std::nullopt, std::nullopt, Third}, 'A'), "R3,370.1,455.9,12.6,A"},
        {negativeNumber, "R1,345.6,456.7,12.5,3,24.5,-0.8,12.6,A"},
        {unreadable, "R1,0.0,456.7,12.5,2,357.8,-0.5,12.4,3,12.3,-0.3,12.6,A"},
        // Column 80 travels as the byte it is.
        {P190ReceiverRecord({First}, ' '), "R1,345.6,456.7,12.5, "},
        {P190ReceiverRecord({First}, ','), "R1,345.6,456.7,12.5,,"},
        {P190ReceiverRecord({First}, '\xE9'), "R1,345.6,456.7,12.5,\xE9"},
        {P190ReceiverRecord({P190Receiver{9999, -9'999'999, 99'999'999, -9'990}}, '0'),
         "R9999,-999999.9,9999999.9,-999.0,0"},
        // Lines the compact form cannot carry stay as they are.
        {full.substr(0, 79), full.substr(0, 79)},
        {"R", "R"},
        {std::string("R") + std::string(79, ' '), std::string("R") + std::string(79, ' ')},
        {P190ReceiverRecord({P190Receiver{0, 1, 2, 3}}, 'A'),
         P190ReceiverRecord({P190Receiver{0, 1, 2, 3}}, 'A')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecimateOne(c.line), c.compact) << c.line;
}

TEST(ProcessorP190DecimateTest, LinesItLeavesUnchangedDoNotBreakTheChain) {
    const std::string noReceivers = std::string("R") + std::string(78, ' ') + "A";
    EXPECT_EQ(Decimate({P190ReceiverRecord({First}, 'A'), "R SHORT", noReceivers,
                        P190ReceiverRecord({Second}, 'A'), "", P190ReceiverRecord({Third}, 'A')}),
              (std::vector<std::string>{"R1,345.6,456.7,12.5,A", "R SHORT", noReceivers,
                                        "R2,12.2,-0.5,12.4,A", "", "R3,370.1,455.9,12.6,A"}));
}

} // namespace
