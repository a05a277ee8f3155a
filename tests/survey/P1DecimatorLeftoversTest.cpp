// A decimator run killed mid-way (a crash, a user ending the program) leaves its hidden temporary output
// beside the output. The next run into that folder removes it and names it, but never the temporary file of
// a run that is still writing there (a second program's tool run or upload decimation), nor its own input or
// output when an operator named them like temporary files.
#include "survey/P1DecimatorProcess.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/LivePendingFile.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/survey/DecimatorRun.h"
#include "utils/PendingFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Domain::P1DecimatorProcess;

std::vector<std::string> PendingNames(const TestSupport::TempDir& dir) {
    std::vector<std::string> names;
    for (const std::string& name : TestSupport::FolderNames(dir.Path()))
        if (Utils::IsPendingFileName(name))
            names.push_back(name);
    return names;
}

// The output of a run that must succeed.
std::string OutputOf(const std::string& input, int mode) {
    const SurveyTest::DecimatorRun run = SurveyTest::RunDecimator(input, mode);
    EXPECT_EQ(run.errors, "") << input;
    return run.output;
}

TEST(P1DecimatorLeftovers, AKilledRunsTemporaryFileIsRemovedByTheNextRunButALiveRunsStays) {
    const TestSupport::TempDir dir;
    const std::string input = dir.File("L.p190");
    TestSupport::P190SurveyOptions survey;
    survey.minimumBytes = 8 << 20;
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, survey));
    {
        TestSupport::ChildProcess killed([&](const std::function<void()>& signal) -> int {
            P1DecimatorProcess process(input, Domain::P1Decimate);
            process.GetOutputPath();
            process.Start();
            // A few percent of the file written: the run is in the middle of its output.
            for (int step = 0; step < 5 && !process.IsStopRequested(); ++step)
                process.Step();
            signal();
            for (;;)
                pause();
        });
        ASSERT_TRUE(killed.WaitForSignal(std::chrono::seconds(120)));
        killed.Kill();
    }
    const std::vector<std::string> left = PendingNames(dir);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".L.p190.~decimated_v1.~korvane-")) << left[0];

    // Another program writing into the folder now.
    TestSupport::LivePendingFile live(dir.File("M.p190.~decimated_v1"), "being written");
    ASSERT_TRUE(live.Writing());
    const std::vector<std::string> withLive = PendingNames(dir);
    ASSERT_EQ(withLive.size(), 2u);

    const std::string decimated = OutputOf(input, Domain::P1Decimate);
    const std::vector<std::string> after = PendingNames(dir);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].starts_with(".M.p190.~decimated_v1.~korvane-")) << after[0];
    EXPECT_EQ(TestSupport::ReadFile(dir.File(after[0])), "being written");
    // The run wrote its output whole.
    std::filesystem::rename(decimated, dir.File("D.p190.~decimated_v1"));
    EXPECT_TRUE(TestSupport::ReadFile(OutputOf(dir.File("D.p190.~decimated_v1"), Domain::P1UnDecimate)) ==
                TestSupport::ReadFile(input));
}

// A partial file recovered by hand, or a file an operator renamed, can bear a temporary file's name: the run
// reads it, so it is no leftover. Decimated and then undecimated, each input stays as it was, the output
// comes back to the survey's bytes, and the one leftover beside each input, the user's own, is removed and
// named.
TEST(P1DecimatorLeftovers, AnInputNamedLikeATemporaryFileIsReadAndKept) {
    const TestSupport::TempDir dir;
    const std::string survey = TestSupport::MakeP190Survey({});
    const auto run = [&](const std::string& folder, const std::string& input, int mode) {
        const std::string leftover = dir.File(folder + "/.notes.~korvane-zzzzzzzz.tmp");
        TestSupport::WriteFile(leftover, "notes");
        const std::string bytes = TestSupport::ReadFile(input);
        const SurveyTest::DecimatorRun result = SurveyTest::RunDecimator(input, mode);
        EXPECT_EQ(result.errors, "") << input;
        EXPECT_TRUE(TestSupport::ReadFile(input) == bytes) << input;
        EXPECT_EQ(result.removed, std::vector<std::string>{leftover});
        return result.output;
    };
    const std::string surveyInput = dir.File("a/.L.p190.~korvane-abcdefgh.tmp");
    std::filesystem::create_directory(dir.File("a"));
    TestSupport::WriteFile(surveyInput, survey);
    const std::string decimated = run("a", surveyInput, Domain::P1Decimate);
    const std::string decimatedInput = dir.File("b/.D.~korvane-12345678.tmp");
    std::filesystem::create_directory(dir.File("b"));
    std::filesystem::rename(decimated, decimatedInput);
    EXPECT_TRUE(TestSupport::ReadFile(run("b", decimatedInput, Domain::P1UnDecimate)) == survey);
}

// The output's name may be a temporary file's too (undecimating "<leftover name>.~decimated_v1" without the
// suffix): an older file there stays when the run fails, and is then named as older.
TEST(P1DecimatorLeftovers, AnOlderOutputNamedLikeATemporaryFileStaysWhenTheRunFails) {
    const TestSupport::TempDir dir;
    const std::string original = dir.File("L.p190");
    ASSERT_TRUE(TestSupport::WriteP190Survey(original, {}));
    const std::string older = dir.File(".L.p190.~korvane-abcdefgh.tmp");
    const std::string input = older + ".~decimated_v1";
    std::filesystem::rename(OutputOf(original, Domain::P1Decimate), input);
    // Cut inside its last line, as an interrupted copy leaves it.
    std::filesystem::resize_file(input, std::filesystem::file_size(input) - 2);
    TestSupport::WriteFile(older, "older output");
    const SurveyTest::DecimatorRun run = SurveyTest::RunDecimator(input, Domain::P1UnDecimate, false);
    EXPECT_EQ(run.output, older);
    EXPECT_NE(run.errors.find("cut short"), std::string::npos) << run.errors;
    EXPECT_EQ(TestSupport::ReadFile(older), "older output");
    EXPECT_TRUE(run.removed.empty());
}

// An output given by its bare name lies in the current folder, which is cleaned like any other.
TEST(P1DecimatorLeftovers, TheFolderOfAnOutputGivenByItsBareNameIsCleanedToo) {
    const TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::WriteP190Survey(dir.File("L.p190"), {}));
    const std::string leftover = dir.File(".L.p190.~decimated_v1.~korvane-a1b2c3d4.tmp");
    TestSupport::WriteFile(leftover, "half");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const SurveyTest::DecimatorRun run = SurveyTest::RunDecimator("L.p190", Domain::P1Decimate);
    std::filesystem::current_path(previous);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "L.p190.~decimated_v1");
    EXPECT_EQ(run.removed, std::vector<std::string>{leftover});
    EXPECT_TRUE(PendingNames(dir).empty());
    EXPECT_TRUE(TestSupport::ReadFile(OutputOf(dir.File(run.output), Domain::P1UnDecimate)) ==
                TestSupport::ReadFile(dir.File("L.p190")));
}

} // namespace
