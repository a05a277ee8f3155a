// Tools > Undecimate and Decimate: a run that writes nothing leaves the file already under its output name
// byte for byte, and the message says that file is older and is not this run's result.

#include "tests/mainwindow/ControllerHarness.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using MainWindowTest::Harness;

const std::string OlderText =
    "The file already under the output name is older and is not this run's result: ";

std::string Sha256Sum(const std::string& path) {
    const auto result = TestSupport::RunCommand("sha256sum -- " + TestSupport::ShellQuote(path));
    return result.exitCode == 0 ? result.output.substr(0, 64) : "";
}

class ControllerToolsOlderOutputTest : public testing::Test {
protected:
    void SetUp() override { h.Start(); }

    Harness h;
};

TEST_F(ControllerToolsOlderOutputTest, ARunThatWritesNothingLeavesTheOlderFileAndSaysSo) {
    const std::string input = h.SurveyRoot() + "/P1/T1.p190";
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 64 << 20; // long enough to be cancelled while it runs
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, options));
    const std::string decimated = input + ".~decimated_v1";
    const std::string undecimated = input + ".~undecimated";
    h.C().DecimateFile(input);
    ASSERT_TRUE(h.WaitForIdle());
    h.C().UndecimateFile(decimated);
    ASSERT_TRUE(h.WaitForIdle());
    const std::string result = Sha256Sum(undecimated);
    ASSERT_EQ(result, Sha256Sum(input));

    // The plain file holds no decimated lines.
    h.boxes.shown.clear();
    h.C().UndecimateFile(input);
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{
                                "The file holds no decimated lines, so no undecimated file was written:\n" +
                                input + "\n" + OlderText + undecimated});
    EXPECT_EQ(h.boxes.shown[0].kind, Gui::MessageKind::Warning);
    EXPECT_EQ(Sha256Sum(undecimated), result);

    // A cancelled undecimation of the decimated file.
    h.boxes.shown.clear();
    h.C().UndecimateFile(decimated);
    h.C().CancelTool();
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{"Process cancelled: no output file was written.\n" +
                                                     OlderText + undecimated});
    EXPECT_EQ(Sha256Sum(undecimated), result);

    // A damaged decimated file, over the operator's notes under its output name.
    const std::string damaged = h.WriteSurveyFile("P1/T2.p190.~decimated_v1", "H0100\nR1,2.0,x,4.0,1\n");
    const std::string notes = h.WriteSurveyFile("P1/T2.p190.~undecimated", "OPERATOR NOTES\n");
    h.boxes.shown.clear();
    h.C().UndecimateFile(damaged);
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_EQ(h.BoxTexts(),
              std::vector<std::string>{"Process failed:\n\nThe decimated file is damaged at line 2: "
                                       "R1,2.0,x,4.0,1\n" +
                                       OlderText + notes});
    EXPECT_EQ(TestSupport::ReadFile(notes), "OPERATOR NOTES\n");
}

} // namespace
