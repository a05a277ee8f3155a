#include "engine/StepFactory.h"

#include "survey/P1DecimatorProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Start, Step until a stop is requested, Finish: what the worker thread does.
void RunToEnd(App::ThreadableProcess& process) {
    process.Start();
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
}

struct ZipCase {
    std::string name;
    std::string content;
};

class ZipStepTest : public ::testing::TestWithParam<ZipCase> {};

// The entry is named from the file's folder, whatever the current folder, which other threads share.
TEST_P(ZipStepTest, ZipsTheFileAsOneEntryNamedWithItsBareName) {
    const ZipCase& c = GetParam();
    TestSupport::TempDir dir;
    const std::string file = dir.File(c.name);
    TestSupport::WriteFile(file, c.content);
    const auto folder = std::filesystem::current_path();

    auto process = Domain::DefaultStepFactory().CreateZip(file + ".zip", file);
    RunToEnd(*process);

    EXPECT_EQ(process->GetErrorsText(), "");
    EXPECT_EQ(std::filesystem::current_path(), folder);
    const TestSupport::CommandResult summary = TestSupport::PythonZipSummary(file + ".zip");
    EXPECT_EQ(summary.output, "ok\n" + TestSupport::ZipSummaryLine(c.name, c.content) + "\n");
    EXPECT_EQ(TestSupport::FolderNames(dir.Path()), (std::vector<std::string>{c.name, c.name + ".zip"}));
    EXPECT_EQ(process->GetProgress().itemText, c.name);
}

std::string Bytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Files, ZipStepTest,
                         ::testing::Values(ZipCase{"empty.s", ""}, ZipCase{"line.r", "R line without end"},
                                           ZipCase{"several chunks.p294", Bytes(100000)}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(ZipStepFailureTest, AFailedOrCancelledZipLeavesNoArchive) {
    TestSupport::TempDir dir;
    const std::string file = dir.File("a.s");
    TestSupport::WriteFile(file, Bytes(100000));
    struct Case {
        std::string zipPath;
        std::string filePath;
        bool cancel;
        std::string errors;
    };
    const Case cases[] = {
        {dir.File("missing.s.zip"), dir.File("missing.s"), false,
         "Unable to open input file: " + dir.File("missing.s") + " (No such file or directory)\n"},
        {dir.File("no-folder/a.s.zip"), file, false,
         "Unable to open output zip file: " + dir.File("no-folder/a.s.zip") +
             " (No such file or directory)\n"},
        {dir.File("a.s.zip"), file, true, ""},
    };
    for (const Case& c : cases) {
        auto process = Domain::DefaultStepFactory().CreateZip(c.zipPath, c.filePath);
        process->Start();
        if (!process->IsStopRequested())
            process->Step();
        if (c.cancel)
            process->SetCancelled();
        process->Finish();
        EXPECT_EQ(process->GetErrorsText(), c.errors) << c.zipPath;
        EXPECT_EQ(TestSupport::FolderNames(dir.Path()), std::vector<std::string>{"a.s"}) << c.zipPath;
    }
}

TEST(DecimationStepTest, WritesAZippedOutputWhoseEntryIsNamedAfterIt) {
    struct Case {
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"/S/P1/L01.p190", "/S/P1/L01.p190.~decimated_v1.zip > L01.p190.~decimated_v1"},
        {"/S/P1/L1.zip > L01.p111", "/S/P1/L01.p111.~decimated_v1.zip > L01.p111.~decimated_v1"},
    };
    for (const Case& c : cases) {
        Domain::DecimationStep step = Domain::DefaultStepFactory().CreateDecimation(c.input);
        EXPECT_EQ(step.outputPath, c.output);
        const auto* decimator = dynamic_cast<Domain::P1DecimatorProcess*>(step.process.get());
        ASSERT_NE(decimator, nullptr);
        EXPECT_TRUE(decimator->zipOutput);
        EXPECT_TRUE(decimator->entryNamedAfterOutput);
    }
}

} // namespace
