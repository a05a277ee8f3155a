// A decimated file cut short on its way (an interrupted copy) must not come back as a shorter survey: the
// decimator ends every line it writes, so a last line without a line end says the file was cut. Every cut
// of real decimated files is tried: inside a line it is refused and nothing is written; exactly on a line
// end it cannot be told, and the lines before the cut come back as the original's.
#include "survey/P1DecimatorOutputNames.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/survey/DecimatorRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Outcome = SurveyTest::DecimatorRun;
using SurveyTest::RunDecimator;

const std::string DataFolder = KORVANE_SURVEY_TEST_DATA;
const std::string Older = "an older undecimated file\n";

std::string Joined(const std::vector<std::string>& lines, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += lines[i] + "\r\n";
    return text;
}

// The real P1/11 line, its R1 records given two receivers near their reference position, written as the
// undecimator writes them so that the lines come back byte for byte.
std::string P111SurveyWithReceivers() {
    return TestSupport::P111WithReceivers(
        TestSupport::ReadFile(DataFolder + "/line4001.p111"), [](std::vector<std::string>& fields) {
            const auto units = [](const std::string& text) { return std::llround(std::stod(text) * 10); };
            const int64_t easting = units(fields.at(12)), northing = units(fields.at(13));
            return std::vector<TestSupport::P111Receiver>{
                {TestSupport::FixedText(easting + 100, 1, 9), TestSupport::FixedText(northing + 15, 1, 9)},
                {TestSupport::FixedText(easting + 225, 1, 9), TestSupport::FixedText(northing + 30, 1, 9)}};
        });
}

struct SurveyCase {
    const char* name;
    std::string original; // lines ended with CR LF, as the tools write them
    std::string fileName;
};

void PrintTo(const SurveyCase& c, std::ostream* out) {
    *out << c.name;
}

class CutShortTest : public ::testing::TestWithParam<SurveyCase> {};

TEST_P(CutShortTest, EveryCutInsideALineIsRefusedAndEveryCutOnALineEndGivesTheLinesBefore) {
    const TestSupport::TempDir dir;
    const std::string original = dir.File(GetParam().fileName);
    TestSupport::WriteFile(original, GetParam().original);
    ASSERT_EQ(RunDecimator(original, Domain::P1Decimate).errors, "");
    const std::string decimated = TestSupport::ReadFile(original + ".~decimated_v1");
    const std::vector<std::string> lines = TestSupport::SplitLines(GetParam().original);
    ASSERT_EQ(TestSupport::SplitLines(decimated).size(), lines.size());
    ASSERT_TRUE(decimated.ends_with("\r\n"));

    // From the end of the first decimated line on: before it, a cut file holds no decimated line.
    const size_t firstReceiverLine = static_cast<size_t>(
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("R"); }) -
        lines.begin());
    size_t from = 0;
    for (size_t i = 0; i <= firstReceiverLine; ++i)
        from = decimated.find('\n', from) + 1;

    const std::string cut = dir.File("cut.p1.~decimated_v1");
    const std::string output = dir.File("cut.p1.~undecimated");
    for (size_t length = from; length < decimated.size(); ++length) {
        const std::string bytes = decimated.substr(0, length);
        const auto linesBefore = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        const bool onLineEnd = bytes.back() == '\n';
        SCOPED_TRACE("cut after byte " + std::to_string(length) + (onLineEnd ? ", on a line end" : ""));
        TestSupport::WriteFile(cut, bytes);
        TestSupport::WriteFile(output, Older);
        const Outcome run = RunDecimator(cut, Domain::P1UnDecimate);
        if (onLineEnd) {
            ASSERT_EQ(run.errors, "");
            ASSERT_FALSE(run.heldNoDecimatedLines);
            ASSERT_EQ(TestSupport::ReadFile(output), Joined(lines, linesBefore));
            continue;
        }
        ASSERT_EQ(run.errors, "The decimated file is damaged at line " + std::to_string(linesBefore + 1) +
                                  ": the file ends inside a line: it was cut short\n" +
                                  Domain::P1DecimatorOlderOutputText(output) + "\n");
        ASSERT_EQ(TestSupport::ReadFile(output), Older);
        ASSERT_EQ(TestSupport::FolderNames(dir.Path()).size(), 4u) << "no temporary file is left";
    }
    // Whole, and with a line end after its last line the file is taken.
    TestSupport::WriteFile(cut, decimated);
    ASSERT_EQ(RunDecimator(cut, Domain::P1UnDecimate).errors, "");
    EXPECT_EQ(TestSupport::ReadFile(output), GetParam().original);
}

std::string WithCrLf(const std::string& text) {
    const std::vector<std::string> lines = TestSupport::SplitLines(text);
    return Joined(lines, lines.size());
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, CutShortTest,
    ::testing::Values(SurveyCase{"P190", WithCrLf(TestSupport::ReadFile(DataFolder + "/line1001.p190")),
                                 "L.p190"},
                      SurveyCase{"P111", P111SurveyWithReceivers(), "L.p111"}),
    [](const auto& info) { return std::string(info.param.name); });

// A decimated file that was never cut but lacks the last line end (edited by hand, say) reads the same as
// a cut one and is refused too; one that holds no decimated line is not undecimated at all, line end or not.
TEST(CutShort, AFileWithoutDecimatedLinesSaysSoWhateverItsEnd) {
    const TestSupport::TempDir dir;
    const std::string input = dir.File("plain.p190");
    std::string text = TestSupport::ReadFile(DataFolder + "/line1001.p190");
    text.pop_back();
    ASSERT_NE(text.back(), '\n');
    TestSupport::WriteFile(input, text);
    const Outcome run = RunDecimator(input, Domain::P1UnDecimate);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.heldNoDecimatedLines);
    EXPECT_EQ(TestSupport::FolderNames(dir.Path()), std::vector<std::string>{"plain.p190"});
}

} // namespace
