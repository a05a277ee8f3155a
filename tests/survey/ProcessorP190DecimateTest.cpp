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

// `text` put over the record's columns from `column` (counted from 1) on.
std::string With(std::string record, size_t column, const std::string& text) {
    return record.replace(column - 1, text.size(), text);
}

TEST(ProcessorP190DecimateTest, RecordsBecomeOneCompactLine) {
    const std::string full = P190ReceiverRecord({First, Second, Third}, 'A');
    const struct {
        std::string line;
        std::string compact;
    } cases[] = {
        // An absent group (26 blanks) is left out; the next group is taken from the one before it.
        {P190ReceiverRecord({First, std::nullopt, Third}, 'A'), "R1,345.6,456.7,12.5,3,24.5,-0.8,12.6,A"},
        {P190ReceiverRecord({std::nullopt, Second, Third}, 'A'), "R2,357.8,456.2,12.4,3,12.3,-0.3,12.6,A"},
        {P190ReceiverRecord({std::nullopt, std::nullopt, Third}, 'A'), "R3,370.1,455.9,12.6,A"},
        // Leading zeros say nothing about the number; it comes back blank-padded.
        {With(full, 2, "0001"), "R1,345.6,456.7,12.5,2,12.2,-0.5,12.4,3,12.3,-0.3,12.6,A"},
        // Column 80 travels as the byte it is.
        {P190ReceiverRecord({First}, ' '), "R1,345.6,456.7,12.5, "},
        {P190ReceiverRecord({First}, ','), "R1,345.6,456.7,12.5,,"},
        {P190ReceiverRecord({First}, '\xE9'), "R1,345.6,456.7,12.5,\xE9"},
        // Values at the limits of their columns; depths beyond 99.9 or below -9.9 are whole numbers.
        {P190ReceiverRecord({P190Receiver{9999, -9'999'999, 99'999'999, -9'990}}, '0'),
         "R9999,-999999.9,9999999.9,-999.0,0"},
        {P190ReceiverRecord({P190Receiver{1, 0, -1, 1'000}}, '0'), "R1,0.0,-0.1,100.0,0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecimateOne(c.line), c.compact) << c.line;
}

TEST(ProcessorP190DecimateTest, RecordsTheCompactLineCannotCarryExactlyStayAsTheyAre) {
    const std::string full = P190ReceiverRecord({First, Second, Third}, 'A');
    const std::string records[] = {
        // Past column 80, too short, without a receiver.
        full + "TRAILING BYTES", full.substr(0, 79), "R", "R" + std::string(79, ' '),
        // Blank values, and values without a number.
        With(full, 24, "    "), With(full, 6, "         "), With(full, 41, "         "),
        With(full, 28, "    "),
        // Numbers below 1, not right-aligned, with a sign.
        With(full, 2, "   0"), With(full, 28, "  -2"), With(full, 54, "3   "), With(full, 2, "+  1"),
        // Values that do not read as the writer prints them.
        With(full, 6, "   5000x0"), With(full, 6, "  345.60 "), With(full, 6, "  0345.6 "),
        With(full, 15, "     -0.0"), With(full, 24, "9.99"), With(full, 24, "  12"), With(full, 24, "1e1 "),
        With(full, 24, "\t8.0"),
        // A CR would read back as a line end.
        With(full, 80, "\r")};
    for (const std::string& record : records)
        EXPECT_EQ(DecimateOne(record), record) << record;
}

TEST(ProcessorP190DecimateTest, LinesItLeavesUnchangedDoNotBreakTheChain) {
    const std::string noReceivers = std::string("R") + std::string(78, ' ') + "A";
    EXPECT_EQ(Decimate({P190ReceiverRecord({First}, 'A'), "R SHORT", noReceivers,
                        P190ReceiverRecord({Second}, 'A'), "", P190ReceiverRecord({Third}, 'A')}),
              (std::vector<std::string>{"R1,345.6,456.7,12.5,A", "R SHORT", noReceivers,
                                        "R2,12.2,-0.5,12.4,A", "", "R3,370.1,455.9,12.6,A"}));
}

} // namespace
