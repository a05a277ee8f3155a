// The Tools commands: each runs on a worker thread of its own with progress, reads its input without
// changing it, and reports a failure or a cancel instead of "Process complete.".

#include "tests/mainwindow/ControllerHarness.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using MainWindowTest::Harness;

std::string Sha256Sum(const std::string& path) {
    const auto result = TestSupport::RunCommand("sha256sum -- " + TestSupport::ShellQuote(path));
    return result.exitCode == 0 ? result.output.substr(0, 64) : "";
}

class ControllerToolsTest : public testing::Test {
protected:
    void SetUp() override { h.Start(); }

    std::string SurveyLine(const std::string& name, std::int64_t bytes) {
        const std::string path = h.SurveyRoot() + "/P1/" + name;
        TestSupport::P190SurveyOptions options;
        options.minimumBytes = bytes;
        EXPECT_TRUE(TestSupport::WriteP190Survey(path, options));
        return path;
    }

    Harness h;
};

TEST_F(ControllerToolsTest, DecimatesOnAWorkerThreadWithProgressAndLeavesTheInputAlone) {
    const std::string input = SurveyLine("L1.p190", 4 << 20);
    const std::string before = Sha256Sum(input);
    h.C().DecimateFile(input);
    EXPECT_TRUE(h.C().IsToolRunning());
    EXPECT_EQ(h.view.started, 1);
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_EQ(h.view.finished, 1);
    EXPECT_TRUE(h.LoggedInOrder({"", "Decimating file:", input, "to", input + ".~decimated_v1"}));
    EXPECT_TRUE(h.Logged("Process complete."));
    EXPECT_TRUE(h.view.ShownBetween("Decimating"));
    EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{"Decimated file created: " + input + ".~decimated_v1"});
    EXPECT_EQ(h.boxes.shown[0].kind, Gui::MessageKind::Information);
    EXPECT_GT(fs::file_size(input + ".~decimated_v1"), 0u);
    EXPECT_LT(fs::file_size(input + ".~decimated_v1"), fs::file_size(input));
    EXPECT_EQ(Sha256Sum(input), before);

    h.C().UndecimateFile(input + ".~decimated_v1");
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_TRUE(fs::exists(input + ".~undecimated"));
    ASSERT_EQ(h.boxes.shown.size(), 2u);
    EXPECT_EQ(h.BoxTexts()[1], "Undecimated file created: " + input + ".~undecimated");
}

// A file that holds no decimated lines is never reported as undecimated: a plain P1/90 file says so in a
// warning (nothing that was asked for was written), random bytes are no P1 file at all (an error); neither
// leaves an output that would pass for an undecimated file.
TEST_F(ControllerToolsTest, UndecimatingAFileWithoutDecimatedLinesSaysSoAndWritesNothing) {
    const std::string plain = SurveyLine("plain.p190", 64 << 10);
    const std::string noise = h.SurveyRoot() + "/P1/noise.p190";
    TestSupport::WriteNoiseFile(noise, 64 << 10);
    const std::tuple<std::string, std::string, Gui::MessageKind> cases[] = {
        {plain, "The file holds no decimated lines, so no undecimated file was written:\n" + plain,
         Gui::MessageKind::Warning},
        {noise, "Process failed:\n\nFile is not a P1 file and will not be processed",
         Gui::MessageKind::Error},
    };
    for (const auto& [input, said, kind] : cases) {
        SCOPED_TRACE(input);
        h.boxes.shown.clear();
        h.C().UndecimateFile(input);
        ASSERT_TRUE(h.WaitForIdle());
        EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{said});
        EXPECT_EQ(h.boxes.shown[0].kind, kind);
        EXPECT_FALSE(fs::exists(input + ".~undecimated"));
    }
    EXPECT_FALSE(h.Logged("Process complete."));
}

TEST_F(ControllerToolsTest, AFailedToolSaysWhyAndNeverReportsCompletion) {
    const std::string input = h.WriteSurveyFile("P1/notes.p190", "not a survey file\n");
    h.C().DecimateFile(input);
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_FALSE(h.Logged("Process complete."));
    EXPECT_TRUE(
        h.LoggedInOrder({"WARN: Process failed:", "WARN: File is not a P1 file and will not be processed"}));
    EXPECT_EQ(h.BoxTexts(),
              std::vector<std::string>{"Process failed:\n\nFile is not a P1 file and will not be processed"});
    EXPECT_EQ(h.boxes.shown[0].kind, Gui::MessageKind::Error);
    EXPECT_EQ(h.view.finished, 1);
    EXPECT_FALSE(fs::exists(input + ".~decimated_v1"));
}

// Stop while no run is active cancels the tool: no output appears, and the user is told.
TEST_F(ControllerToolsTest, ACancelledToolLeavesNoOutputAndSaysSo) {
    const std::string input = SurveyLine("L2.p190", 64 << 20);
    h.C().DecimateFile(input);
    h.C().CancelTool();
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_FALSE(h.Logged("Process complete."));
    EXPECT_TRUE(h.Logged("WARN: Process cancelled: no output file was written."));
    EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{"Process cancelled: no output file was written."});
    EXPECT_FALSE(fs::exists(input + ".~decimated_v1"));
}

// While a tool works nothing else starts: not a second tool, not a folder pass, not a run.
TEST_F(ControllerToolsTest, NothingElseStartsWhileAToolRuns) {
    const std::string input = SurveyLine("L3.p190", 8 << 20);
    h.C().GetApplicationData().project.project_root_dir = h.SurveyRoot();
    h.C().DecimateFile(input);
    h.C().CreateChecksumFile(input);
    EXPECT_EQ(h.BoxTexts(),
              std::vector<std::string>{"Please wait until the current processing has finished."});
    EXPECT_EQ(h.C().AutoProcess(), Gui::MainFormController::AutoProcessResult::NothingNew);
    EXPECT_FALSE(h.Logged("AUTOPROCESSING START"));
    h.C().AddChosenFiles({input});
    h.C().ProcessFiles(true);
    EXPECT_FALSE(h.C().IsProcessing());
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_FALSE(fs::exists(input + ".cs.txt"));
}

// A partial file recovered by hand, named like a temporary file, is read and kept by both tools; the user's
// own leftover beside it is removed by each run and named in the log as the folder pass names what it
// removes. The decimated file comes back to the survey's bytes.
TEST_F(ControllerToolsTest, AnInputNamedLikeATemporaryFileIsKeptAndWhatARunRemovesIsLogged) {
    const auto run = [&](void (Gui::MainFormController::*command)(const std::string&),
                         const std::string& input, const std::string& output) {
        SCOPED_TRACE(input);
        const std::string leftover = fs::path(input).parent_path() / ".notes.~korvane-zzzzzzzz.tmp";
        TestSupport::WriteFile(leftover, "notes");
        const std::string inputHash = Sha256Sum(input);
        h.boxes.shown.clear();
        (h.C().*command)(input);
        ASSERT_TRUE(h.WaitForIdle());
        ASSERT_EQ(h.BoxTexts().size(), 1u);
        EXPECT_TRUE(h.BoxTexts()[0].ends_with(" file created: " + output)) << h.BoxTexts()[0];
        EXPECT_EQ(Sha256Sum(input), inputHash);
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_TRUE(h.LoggedInOrder({"Removed a temporary file left by an interrupted run:",
                                     "    " + leftover, "Process complete."}));
    };
    const std::string survey = SurveyLine(".L5.p190.~korvane-abcdefgh.tmp", 64 << 10);
    run(&Gui::MainFormController::DecimateFile, survey, survey + ".~decimated_v1");
    const std::string decimated = h.SurveyRoot() + "/Other/.D5.~korvane-12345678.tmp";
    fs::rename(survey + ".~decimated_v1", decimated);
    run(&Gui::MainFormController::UndecimateFile, decimated, decimated + ".~undecimated");
    EXPECT_EQ(
        std::count(h.Log().begin(), h.Log().end(), "Removed a temporary file left by an interrupted run:"),
        2);
    EXPECT_EQ(Sha256Sum(decimated + ".~undecimated"), Sha256Sum(survey));
}

TEST_F(ControllerToolsTest, WritesTheChecksumFileOnAWorkerThread) {
    const std::string input = h.SurveyRoot() + "/Other/big.bin";
    TestSupport::WriteNoiseFile(input, 48 << 20);
    h.C().CreateChecksumFile(input);
    EXPECT_TRUE(h.C().IsToolRunning());
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_EQ(TestSupport::ReadFile(input + ".cs.txt"), Sha256Sum(input) + "\n");
    EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{"Checksum file created: " + input + ".cs.txt"});
    EXPECT_EQ(h.boxes.shown[0].kind, Gui::MessageKind::Information);
    EXPECT_TRUE(h.view.ShownBetween("Creating checksum file: big.bin"));
    EXPECT_TRUE(h.Logged("Process complete."));
}

TEST_F(ControllerToolsTest, AChecksumOfAMissingFileFailsAndWritesNothing) {
    const std::string input = h.SurveyRoot() + "/Other/gone.bin";
    h.C().CreateChecksumFile(input);
    ASSERT_TRUE(h.WaitForIdle());
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_TRUE(h.boxes.shown[0].text.starts_with("Process failed:\n\nCannot read " + input))
        << h.boxes.shown[0].text;
    EXPECT_FALSE(fs::exists(input + ".cs.txt"));
    EXPECT_FALSE(h.Logged("Process complete."));
}

} // namespace
