// A decimator run killed mid-way (a crash, a user ending the program) leaves its hidden temporary output
// beside the output. The next run into that folder removes it, but never the temporary file of a run that
// is still writing there (a second program's tool run or upload decimation).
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

} // namespace
