// Decimating a P1/90 file and undecimating the result gives back every receiver, here and for a reader that
// follows the compact line grammar as it was designed, over generated files full of edge cases.
#include "survey/P1DecimatorProcess.h"

#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "utils/Base62.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using TestSupport::P190Receiver;
using Lines = std::vector<std::string>;

// Consecutive receiver records: the receivers of each cable in the order read.
using Block = std::map<char, std::vector<P190Receiver>>;
// What undecimation keeps of a file: every other line as it is, and the blocks between them. The records
// of a block may come back in another order (cable by cable) and packed three to a record.
using Item = std::variant<std::string, Block>;

std::vector<Item> ReceiverView(const Lines& lines) {
    std::vector<Item> items;
    for (const std::string& line : lines) {
        const auto record = TestSupport::ReadP190ReceiverRecord(line);
        if (!record) {
            items.emplace_back(line);
            continue;
        }
        if (items.empty() || !std::holds_alternative<Block>(items.back()))
            items.emplace_back(Block{});
        auto& cable = std::get<Block>(items.back())[record->cable];
        cable.insert(cable.end(), record->receivers.begin(), record->receivers.end());
    }
    return items;
}

std::string Joined(const Lines& lines, const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

std::string RunProcess(const std::string& input, int mode) {
    Domain::P1DecimatorProcess process(input, mode);
    const std::string output = process.GetOutputPath();
    process.Start();
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    EXPECT_EQ(process.GetErrorsText(), "") << input;
    return output;
}

// The undecimation of the design, kept to its letter: fields by count, receiver default 1, differences added
// in doubles, the cable from the 62-symbol alphabet. Lines it cannot use are dropped, as it drops them.
// Gives the receivers of each block with the values as their records print them.
std::vector<Block> DesignedReaderBlocks(const Lines& decimated) {
    std::vector<Block> blocks(1);
    double previousEasting = 0, previousNorthing = 0;
    bool previousLineWasR = false;
    for (const std::string& line : decimated) {
        if (line.empty() || line.front() != 'R') {
            if (!blocks.back().empty())
                blocks.emplace_back();
            previousLineWasR = false;
            continue;
        }
        const std::vector<std::string> fields = Utils::SplitString(line, ',');
        const size_t n = fields.size();
        const size_t groups = n >= 13 ? 3 : n >= 9 ? 2 : n >= 5 ? 1 : 0;
        const int cable = fields.back().empty() ? 1 : Utils::Base62Value(fields.back().front());
        for (size_t g = 0; g < groups; ++g) {
            const std::string number = g == 0 ? fields[0].substr(1) : fields[4 * g];
            double easting = Utils::ToDouble(fields[4 * g + 1], 0);
            double northing = Utils::ToDouble(fields[4 * g + 2], 0);
            if (g > 0 || previousLineWasR) {
                easting += previousEasting;
                northing += previousNorthing;
            }
            previousEasting = easting;
            previousNorthing = northing;
            blocks.back()[Utils::Base62Char(static_cast<unsigned>(cable))].push_back(
                P190Receiver{Utils::ToInt(number, 1), std::llround(easting * 10), std::llround(northing * 10),
                             std::llround(Utils::ToDouble(fields[4 * g + 3], 0) * 10)});
        }
        previousLineWasR = true;
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

// The same from the original records, with the cable bytes that reader cannot tell apart mapped as it maps
// them and the R lines it drops left out.
std::vector<Block> ExpectedDesignedBlocks(const Lines& original) {
    std::vector<Block> blocks(1);
    for (const std::string& line : original) {
        if (line.empty() || line.front() != 'R') {
            if (!blocks.back().empty())
                blocks.emplace_back();
            continue;
        }
        const auto record = TestSupport::ReadP190ReceiverRecord(line);
        if (!record)
            continue;
        const char cable = record->cable;
        const char seen = cable == ',' ? '1' : Utils::Base62Value(cable) == 0 ? '0' : cable;
        auto& list = blocks.back()[seen];
        list.insert(list.end(), record->receivers.begin(), record->receivers.end());
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

class P1DecimatorRoundTripTest : public ::testing::TestWithParam<uint32_t> {
protected:
    TestSupport::TempDir dir;
};

TEST_P(P1DecimatorRoundTripTest, EveryReceiverComesBack) {
    const Lines original = TestSupport::MakeP190EdgeCaseLines(GetParam(), 3000);
    const std::string input = dir.File("L01.p190");
    TestSupport::WriteFile(input, Joined(original, GetParam() % 2 ? "\r\n" : "\n"));

    const std::string decimated = RunProcess(input, 0);
    const std::string restored = RunProcess(decimated, 1);
    EXPECT_EQ(ReceiverView(TestSupport::SplitLines(TestSupport::ReadFile(restored))), ReceiverView(original));

    // One chain of differences runs through a whole block, so the designed reader's sums cannot be checked
    // one line at a time.
    const Lines compact = TestSupport::SplitLines(TestSupport::ReadFile(decimated));
    EXPECT_EQ(DesignedReaderBlocks(compact), ExpectedDesignedBlocks(original));
}

INSTANTIATE_TEST_SUITE_P(Seeds, P1DecimatorRoundTripTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

TEST(P1DecimatorRoundTrip, ASurveyLineComesBackByteForByte) {
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 3'000'000;
    options.cables = 6;
    options.receiversPerCable = 300;
    const TestSupport::TempDir dir;
    const std::string input = dir.File("L01.p190");
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, options));
    const std::string decimated = RunProcess(input, 0);
    EXPECT_LT(std::filesystem::file_size(decimated), std::filesystem::file_size(input) * 2 / 3);
    EXPECT_EQ(TestSupport::ReadFile(RunProcess(decimated, 1)), TestSupport::ReadFile(input));
}

} // namespace
