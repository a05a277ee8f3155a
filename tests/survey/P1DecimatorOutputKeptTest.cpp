// Runs that write no output leave whatever lay under the output name as it was, and say it is older; a
// damaged decimated file is refused with its line number; the survey files kept with the tests come back
// byte for byte. Checked with sha256sum, not the program's own checksum code.
#include "survey/P1DecimatorProcess.h"

#include "app/ZipPaths.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Domain::P1DecimatorProcess;
using TestSupport::TempDir;

constexpr int Decimate = 0, UnDecimate = 1;
const std::string DataFolder = KORVANE_SURVEY_TEST_DATA;
const std::string OlderText =
    "The file already under the output name is older and is not this run's result: ";

std::string Sha256Sum(const std::string& path) {
    const TestSupport::CommandResult result =
        TestSupport::RunCommand("sha256sum -- " + TestSupport::ShellQuote(path));
    return result.exitCode == 0 && result.output.size() >= 64 ? result.output.substr(0, 64) : "";
}

struct Outcome {
    std::string output; // the output file (the archive of a zipped output)
    std::string errors;
    std::string olderOutput;
    bool heldNoDecimatedLines = false;
};

// `cancelAfterFirstStep` cancels the run as the tool's Cancel does, between two steps.
Outcome RunProcess(const std::string& input, int mode, bool zipOutput = false,
                   bool cancelAfterFirstStep = false) {
    P1DecimatorProcess process(input, mode);
    process.zipOutput = zipOutput;
    Outcome run;
    run.output = App::ZipFilePart(process.GetOutputPath());
    process.Start();
    while (!process.IsStopRequested()) {
        process.Step();
        if (cancelAfterFirstStep) {
            process.SetCancelled();
            break;
        }
    }
    process.Finish();
    run.errors = process.GetErrorsText();
    run.olderOutput = process.OlderOutput();
    run.heldNoDecimatedLines = process.HeldNoDecimatedLines();
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines = Utils::SplitString(text, '\n');
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    return lines;
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// With CR LF, as the plain output ends its lines, so that a round trip gives back the same bytes.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The real survey line decimated by the program, in a folder of the test's own.
class DecimatedSurveyLine : public ::testing::Test {
protected:
    TempDir dir;
    std::string original = dir.File("T1.p190");
    std::string decimated = original + ".~decimated_v1";
    std::string undecimated = original + ".~undecimated";

    void SetUp() override {
        TestSupport::WriteFile(original, Joined(Lines(TestSupport::ReadFile(DataFolder + "/line1001.p190"))));
        ASSERT_EQ(RunProcess(original, Decimate).errors, "");
    }
};

// The tester's case: undecimating the decimated file, then the plain file that holds no decimated lines,
// must leave the first result in place. A cancel, an input of another kind or a damaged input do the same.
TEST_F(DecimatedSurveyLine, RunsThatWriteNothingLeaveTheFileUnderTheOutputNameAndSaySo) {
    const Outcome first = RunProcess(decimated, UnDecimate);
    ASSERT_EQ(first.errors, "");
    ASSERT_EQ(first.output, undecimated);
    const std::string result = Sha256Sum(undecimated);
    ASSERT_EQ(result, Sha256Sum(original));

    std::vector<std::string> damaged = Lines(TestSupport::ReadFile(decimated));
    damaged[20] = "R4,12.5,x,8.0,1";
    TestSupport::WriteFile(dir.File("damaged.p190.~decimated_v1"), Joined(damaged));
    TestSupport::WriteFile(dir.File("notes.txt"), "OPERATOR NOTES\n");
    const struct {
        std::string name;
        std::function<Outcome()> run;
        std::string errors;
        bool heldNoDecimatedLines;
    } cases[] = {
        {"no decimated lines", [&] { return RunProcess(original, UnDecimate); }, "", true},
        {"cancelled", [&] { return RunProcess(decimated, UnDecimate, false, true); }, "", false},
        {"damaged", [&] { return RunProcess(dir.File("damaged.p190.~decimated_v1"), UnDecimate); },
         "The decimated file is damaged at line 21: R4,12.5,x,8.0,1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = c.run();
        const std::string older = c.name == "damaged" ? dir.File("damaged.p190.~undecimated") : undecimated;
        if (c.name == "damaged") {
            ASSERT_TRUE(std::filesystem::exists(older)) << "the operator's notes lie under the output name";
        }
        EXPECT_EQ(run.errors, c.errors.empty() ? "" : c.errors + OlderText + older + "\n");
        EXPECT_EQ(run.olderOutput, older);
        EXPECT_EQ(run.heldNoDecimatedLines, c.heldNoDecimatedLines);
        EXPECT_EQ(Sha256Sum(undecimated), result);
        std::filesystem::copy_file(dir.File("notes.txt"), dir.File("damaged.p190.~undecimated"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_EQ(TestSupport::ReadFile(dir.File("damaged.p190.~undecimated")), "OPERATOR NOTES\n");
    // Nothing else is left in the folder: no temporary file of a run that wrote nothing.
    EXPECT_EQ(
        TestSupport::FolderNames(dir.Path()),
        (std::vector<std::string>{"T1.p190", "T1.p190.~decimated_v1", "T1.p190.~undecimated",
                                  "damaged.p190.~decimated_v1", "damaged.p190.~undecimated", "notes.txt"}));

    // With nothing under the name, a run that writes nothing names no older file.
    std::filesystem::remove(undecimated);
    const Outcome empty = RunProcess(original, UnDecimate);
    EXPECT_EQ(empty.errors, "");
    EXPECT_EQ(empty.olderOutput, "");
    EXPECT_FALSE(std::filesystem::exists(undecimated));
}

// A zipped output is an archive beside the input. A run that fails after the writer of its archive exists (a
// file decimated already, refused at its first compact line) leaves an older archive there as it was.
TEST_F(DecimatedSurveyLine, AFailedRunLeavesAnOlderArchiveAsItWas) {
    const std::string again = dir.File("again.p190");
    std::filesystem::copy_file(decimated, again);
    const std::string archive = again + ".~decimated_v1.zip";
    ASSERT_EQ(RunProcess(original, Decimate, true).errors, "");
    std::filesystem::rename(original + ".~decimated_v1.zip", archive);
    const std::string sum = Sha256Sum(archive);

    const Outcome run = RunProcess(again, Decimate, true);
    ASSERT_EQ(run.output, archive);
    const std::string firstCompactLine = Lines(TestSupport::ReadFile(decimated))[19];
    ASSERT_TRUE(firstCompactLine.starts_with("R1,")) << firstCompactLine;
    EXPECT_EQ(run.errors,
              "The file is decimated already, or holds a receiver line that reads as a decimated one: " +
                  firstCompactLine + "\n" + OlderText + archive + "\n");
    EXPECT_EQ(Sha256Sum(archive), sum);
}

// A read-only folder: the operator learns why no output could be written there.
TEST(P1DecimatorOutput, AnOutputThatCannotBeOpenedSaysWhy) {
    const TempDir dir;
    const std::string folder = dir.File("read-only");
    std::filesystem::create_directory(folder);
    const std::string input = folder + "/T1.p190";
    std::filesystem::copy_file(DataFolder + "/line1001.p190", input);
    const int failures = TestSupport::RunAsUnprivilegedUser(
        [&] {
            if (chmod(folder.c_str(), 0555) != 0)
                return 100;
            const std::string errors = RunProcess(input, Decimate).errors;
            const std::string expected =
                "Unable to open output file: " + input + ".~decimated_v1 (Permission denied)\n";
            EXPECT_EQ(errors, expected);
            return errors == expected ? 0 : 1;
        },
        dir.Path());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(TestSupport::FolderNames(folder), std::vector<std::string>{"T1.p190"});
}

// Damage to one line of the real decimated survey, in the middle of a block of compact lines: each would
// rebuild every receiver after it in the block from wrong values. Each is refused, naming the line, and the
// good undecimated file already under the output name stays byte for byte.
TEST_F(DecimatedSurveyLine, DamagedLinesAreRefusedWithTheirNumberAndTheOutputStays) {
    const std::vector<std::string> lines = Lines(TestSupport::ReadFile(decimated));
    // Lines 20 to 23 are one block of four records: the first absolute, the others differences.
    ASSERT_EQ(lines[19], "R1,456801.5,6543212.0,8.0,2,12.5,0.1,8.0,3,12.5,0.1,8.0,1");
    ASSERT_EQ(lines[20], "R4,12.5,0.1,8.0,5,12.5,0.1,8.0,6,12.5,0.1,8.0,1");
    ASSERT_EQ(RunProcess(decimated, UnDecimate).errors, "");
    const std::string good = Sha256Sum(undecimated);
    ASSERT_EQ(good, Sha256Sum(original));

    const struct {
        int line; // counted from 1
        std::string damaged;
    } cases[] = {
        // A receiver number of 0 or below beside receivers: no decimator writes one with values.
        {21, "R0,12.5,0.1,8.0,5,12.5,0.1,8.0,6,12.5,0.1,8.0,1"},
        {21, "R-5,12.5,0.1,8.0,5,12.5,0.1,8.0,6,12.5,0.1,8.0,1"},
        {21, "R4,12.5,0.1,8.0,0,12.5,0.1,8.0,6,12.5,0.1,8.0,1"},
        // Older decimators printed an absent group as 0.0 three times, and never as the last one.
        {21, "R4,12.5,0.1,8.0,5,12.5,0.1,8.0,0,0.0,0.0,0.0,1"},
        // A northing that nine columns cannot hold; the record would take it less 10,000,000.
        {20, "R1,456801.5,16543212.0,8.0,2,12.5,0.1,8.0,3,12.5,0.1,8.0,1"},
        {21, "R4,12.5,10000000.1,8.0,5,12.5,0.1,8.0,6,12.5,0.1,8.0,1"},
        // Another record over a compact line: decimation rewrites every such record.
        {21, "R   4 456839.06543212.3 8.0   5 456851.56543212.4 8.0   6 456864.06543212.5 8.01"},
        {20, "R   1 456801.56543212.0 8.0   2 456814.06543212.1 8.0   3 456826.56543212.2 8.01"},
        // Already refused before: a value missing, or in a form the decimator never writes.
        {22, "R1,-62.5,98.8,8.0,2,12.5,0.1,8.0,3,12.5,0.1"},
        {22, "R1,-62.5,98.80,8.0,2,12.5,0.1,8.0,3,12.5,0.1,8.0,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        std::vector<std::string> mutated = lines;
        mutated[static_cast<size_t>(c.line - 1)] = c.damaged;
        TestSupport::WriteFile(decimated, Joined(mutated));
        for (const bool zipOutput : {false, true}) {
            const Outcome run = RunProcess(decimated, UnDecimate, zipOutput);
            if (zipOutput) {
                EXPECT_EQ(run.errors, "The decimated file is damaged at line " + std::to_string(c.line) +
                                          ": " + c.damaged + "\n");
                EXPECT_FALSE(std::filesystem::exists(run.output));
                continue;
            }
            EXPECT_EQ(run.errors, "The decimated file is damaged at line " + std::to_string(c.line) + ": " +
                                      c.damaged + "\n" + OlderText + undecimated + "\n");
            EXPECT_EQ(Sha256Sum(undecimated), good);
        }
    }
}

// Lines that decimation copies unchanged from the original (a short R line, an R line whose first field is
// no receiver number, one whose receivers are all numbered below 1) must still come back: in the middle of
// a block they read as the copies they may be, and the receivers after them go on from those before.
TEST_F(DecimatedSurveyLine, LinesDecimationCopiesStillComeBackInTheMiddleOfABlock) {
    const std::string copies[] = {
        "R201",
        "R2",
        "R",
        "RXYZ OVERWRITTEN",
        "R,12.5,0.1,8.0,5,12.5,0.1,8.0,6,12.5,0.1,8.0,1",
        "R0,12.5,0.0,9.0,1",
        "R-5,12.5,0.0,9.0,0,1.0,1.0,1.0,1",
    };
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy);
        // The original holds the line between the records; decimation copies it.
        std::vector<std::string> originalLines = Lines(TestSupport::ReadFile(DataFolder + "/line1001.p190"));
        originalLines.insert(originalLines.begin() + 20, copy);
        TestSupport::WriteFile(original, Joined(originalLines));
        ASSERT_EQ(RunProcess(original, Decimate).errors, "");
        ASSERT_EQ(Lines(TestSupport::ReadFile(decimated))[20], copy);
        const Outcome run = RunProcess(decimated, UnDecimate);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(TestSupport::ReadFile(undecimated), Joined(originalLines));
    }
}

// The survey files kept with the tests, through the tools' plain output and the main process's zipped one.
TEST(P1DecimatorRealFiles, ComeBackByteForByte) {
    for (const std::string name : {"line1001.p190", "line4001.p111"}) {
        for (const bool zipOutput : {false, true}) {
            SCOPED_TRACE(name + (zipOutput ? " zipped" : " plain"));
            const TempDir dir;
            const std::string input = dir.File(name);
            std::filesystem::copy_file(DataFolder + "/" + name, input);
            const Outcome decimated = RunProcess(input, Decimate, zipOutput);
            ASSERT_EQ(decimated.errors, "");
            const Outcome undecimated = RunProcess(decimated.output, UnDecimate);
            ASSERT_EQ(undecimated.errors, "");
            if (undecimated.heldNoDecimatedLines) {
                // Receivers too short to decimate are copied: the decimated file is the survey file itself.
                EXPECT_FALSE(std::filesystem::exists(undecimated.output));
                if (!zipOutput) {
                    TestSupport::WriteFile(dir.File("lf"),
                                           WithoutCr(TestSupport::ReadFile(decimated.output)));
                    EXPECT_EQ(Sha256Sum(dir.File("lf")), Sha256Sum(DataFolder + "/" + name));
                }
                continue;
            }
            const std::string text = TestSupport::ReadFile(undecimated.output);
            // The plain output ends lines with CR LF; the inputs with LF.
            TestSupport::WriteFile(dir.File("lf"), WithoutCr(text));
            EXPECT_EQ(Sha256Sum(dir.File("lf")), Sha256Sum(DataFolder + "/" + name));
        }
    }
}

} // namespace
