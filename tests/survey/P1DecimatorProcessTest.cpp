#include "survey/P1DecimatorProcess.h"

#include "app/ThreadedProcessThread.h"
#include "app/ZipPaths.h"
#include "tests/support/DiskLimits.h"
#include "tests/support/EventPump.h"
#include "tests/support/LargeZipEntry.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/SmallFilesystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Domain::P1DecimatorProcess;
using TestSupport::P190Receiver;
using TestSupport::P190ReceiverRecord;
using TestSupport::TempDir;

constexpr int Decimate = 0, UnDecimate = 1;

std::string Joined(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

// A small line in the layout that undecimation writes (cables ascending, three receivers to a record), so
// that a round trip gives it back byte for byte.
const std::vector<std::string> Survey = {
    TestSupport::P190HeaderRecords()[0],
    TestSupport::P190SourceRecord(1, 4'567'890, 65'432'100),
    P190ReceiverRecord({P190Receiver{1, 4'568'015, 65'432'102, 80},
                        P190Receiver{2, 4'568'140, 65'432'104, 81},
                        P190Receiver{3, 4'568'265, 65'432'106, 79}},
                       '1'),
    P190ReceiverRecord(
        {P190Receiver{4, 4'568'390, 65'432'108, 80}, P190Receiver{5, 4'568'515, 65'432'110, 80}}, '1'),
    P190ReceiverRecord({P190Receiver{1, 4'568'015, 65'433'102, 80}}, 'A'),
    TestSupport::P190SourceRecord(2, 4'568'140, 65'432'100),
    P190ReceiverRecord({P190Receiver{1, 4'568'265, 65'432'102, 125}}, '1'),
};

const std::vector<std::string> Decimated = {
    Survey[0],
    Survey[1],
    "R1,456801.5,6543210.2,8.0,2,12.5,0.2,8.1,3,12.5,0.2,7.9,1",
    "R4,12.5,0.2,8.0,5,12.5,0.2,8.0,1",
    "R1,-50.0,99.2,8.0,A",
    Survey[5],
    "R1,456826.5,6543210.2,12.5,1",
};

struct Outcome {
    std::string errors;
    std::vector<int> percents; // after each step
};

Outcome RunProcess(P1DecimatorProcess& process) {
    Outcome outcome;
    process.Start();
    while (!process.IsStopRequested()) {
        process.Step();
        outcome.percents.push_back(static_cast<int>(process.GetProgress().percentDone));
    }
    process.Finish();
    outcome.errors = process.GetErrorsText();
    return outcome;
}

Outcome RunProcess(const std::string& input, int mode, bool zipOutput = false) {
    P1DecimatorProcess process(input, mode);
    process.zipOutput = zipOutput;
    process.GetOutputPath();
    return RunProcess(process);
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

class P1DecimatorProcessTest : public ::testing::Test {
protected:
    TempDir dir;

    std::string Write(const std::string& name, const std::string& content) {
        TestSupport::WriteFile(dir.File(name), content);
        return dir.File(name);
    }
};

TEST_F(P1DecimatorProcessTest, DecimatesAndUndecimatesPlainFiles) {
    const std::string input = Write("L01.p190", Joined(Survey, "\n"));
    P1DecimatorProcess process(input, Decimate);
    EXPECT_EQ(process.GetOutputPath(), input + ".~decimated_v1");
    process.Start();
    EXPECT_EQ(process.GetFileType(), Domain::PxP190File);
    EXPECT_EQ(process.GetProgress().statusText,
              "Decimating P190 File: " + input + " to " + input + ".~decimated_v1");
    EXPECT_EQ(process.GetProgress().itemText, input);
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    EXPECT_EQ(process.GetErrorsText(), "");
    EXPECT_EQ(TestSupport::ReadFile(input + ".~decimated_v1"), Joined(Decimated, "\r\n"));

    EXPECT_EQ(RunProcess(input + ".~decimated_v1", UnDecimate).errors, "");
    EXPECT_EQ(TestSupport::ReadFile(input + ".~undecimated"), Joined(Survey, "\r\n"));
}

TEST_F(P1DecimatorProcessTest, ReadsZipEntriesAndWritesZipArchives) {
    const std::string archive = dir.File("A.zip");
    TestSupport::WriteZip(archive, {{"notes.txt", "C NOTHING\n"}, {"sub/L01.p190", Joined(Survey, "\r\n")}});

    P1DecimatorProcess process(archive + " > sub/L01.p190", Decimate);
    process.zipOutput = true;
    const std::string output = dir.File("L01.p190.~decimated_v1.zip");
    EXPECT_EQ(process.GetOutputPath(), output + " > L01.p190.~decimated_v1");
    const Outcome outcome = RunProcess(process);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(process.GetProgress().statusText,
              "Decimating P190 File: sub/L01.p190 to L01.p190.~decimated_v1");
    EXPECT_EQ(TestSupport::PythonZipSummary(output).output,
              "ok\n" + TestSupport::ZipSummaryLine("L01.p190.~decimated_v1", Joined(Decimated, "\n")) + "\n");
    EXPECT_EQ(TestSupport::UnzipTest(output).exitCode, 0);

    // Back again from the zipped output; a bare archive path reads its first entry.
    EXPECT_EQ(RunProcess(output, UnDecimate).errors, "");
    EXPECT_EQ(TestSupport::ReadFile(dir.File("L01.p190.~undecimated")), Joined(Survey, "\r\n"));
    EXPECT_FALSE(Exists(dir.File("sub")));
}

TEST_F(P1DecimatorProcessTest, RunsThatCannotWorkLeaveNoOutput) {
    const std::string p190 = Write("L01.p190", Joined(Survey, "\n"));
    const std::string decimated = Write("L02.p190.~decimated_v1", Joined(Decimated, "\n"));
    const std::string sps =
        Write("L01.sps", std::string("R") + std::string(23, ' ') + "A" + std::string(54, ' ') + "1\n");
    std::filesystem::create_directory(dir.File("L03.p190"));
    // No line end anywhere, and not a whole number of 80-byte records.
    const std::string neither =
        Write("L04.p190", TestSupport::P190HeaderRecords()[0] + std::string(170, 'x'));
    // 10 GB of NUL bytes, sparse: it is told from its start, not read to its end.
    const std::string nul = Write("L05.p190", "");
    std::filesystem::resize_file(nul, 10'000'000'000);
    const std::string notP1 = "File is not a P1 file and will not be processed\n";
    const std::string missing = " (the file does not exist)\n";
    const struct {
        std::string input;
        int mode;
        bool useUndecimatedSuffix;
        std::string errors;
        std::string output;
    } cases[] = {
        {sps, Decimate, true, notP1, sps + ".~decimated_v1"},
        {dir.File("L03.p190"), Decimate, true, notP1, dir.File("L03.p190.~decimated_v1")},
        {nul, Decimate, true, notP1, nul + ".~decimated_v1"},
        // A file that has gone is reported as such, not as a file of the wrong kind.
        {dir.File("missing.p190"), Decimate, true,
         "Unable to open input file: " + dir.File("missing.p190") + missing,
         dir.File("missing.p190.~decimated_v1")},
        {dir.File("missing.zip > L01.p190"), UnDecimate, true,
         "Unable to open input file: " + dir.File("missing.zip > L01.p190") + missing,
         dir.File("L01.p190.~undecimated")},
        {neither, Decimate, true,
         "The input file holds neither lines nor records of 80 bytes: " + neither + "\n",
         neither + ".~decimated_v1"},
        {p190, 7, true, "", ""},
        // The input is never the output.
        {decimated, Decimate, true, "The output file would replace the input file: " + decimated + "\n", ""},
        {p190, UnDecimate, false, "The output file would replace the input file: " + p190 + "\n", ""},
    };
    for (const auto& c : cases) {
        P1DecimatorProcess process(c.input, c.mode);
        process.useUndecimatedSuffix = c.useUndecimatedSuffix;
        EXPECT_EQ(RunProcess(process).errors, c.errors) << c.input;
        if (!c.output.empty()) {
            EXPECT_FALSE(Exists(c.output)) << c.output;
        }
    }
    EXPECT_EQ(TestSupport::ReadFile(p190), Joined(Survey, "\n"));
    EXPECT_EQ(TestSupport::ReadFile(decimated), Joined(Decimated, "\n"));
}

// The decimator never writes a compact line with a value missing, or one whose values its record cannot hold
// exactly: a decimated file holding one has been damaged. Undecimating it fails, naming the line, writes no
// output, and leaves an older file under the output name as it was, saying it is older.
TEST_F(P1DecimatorProcessTest, ADamagedDecimatedFileIsRefusedNamingTheLine) {
    const std::string damagedLines[] = {
        "R16,0.0,1.0,17,0.0,1.0,6.0,18,-0.1,1.0,6.0,1", // a value missing
        "R16,99999999.9,1.0,6.0,17,0.0,1.0,6.0,1",      // an easting no record holds
        "R16,0.0,1.0,6.07,1",                           // more decimals than a depth has
        "R16,0.0,1.0,1234.5,1",                         // a fraction on a depth written in whole units
        "R16,0.05,1.0,6.0,1",                           // an easting step finer than a tenth
    };
    for (const bool zipOutput : {false, true}) {
        for (const std::string& damaged : damagedLines) {
            std::vector<std::string> lines = Decimated;
            lines[3] = damaged;
            const std::string input = Write("L01.p190.~decimated_v1", Joined(lines, "\r\n"));
            P1DecimatorProcess process(input, UnDecimate);
            process.zipOutput = zipOutput;
            const std::string output = App::ZipFilePart(process.GetOutputPath());
            TestSupport::WriteFile(output, "AN OLDER OUTPUT");
            EXPECT_EQ(RunProcess(process).errors,
                      "The decimated file is damaged at line 4: " + damaged +
                          "\nThe file already under the output name is older and is not this run's result: " +
                          output + "\n");
            EXPECT_EQ(TestSupport::ReadFile(output), "AN OLDER OUTPUT") << damaged;
        }
    }
    // Undamaged, the same file comes back as it was.
    const std::string input = Write("L01.p190.~decimated_v1", Joined(Decimated, "\r\n"));
    EXPECT_EQ(RunProcess(input, UnDecimate).errors, "");
    EXPECT_EQ(TestSupport::ReadFile(dir.File("L01.p190.~undecimated")), Joined(Survey, "\r\n"));
}

// The output adds ".~decimated_v1" (and ".zip") to the input's name: an input whose name leaves no room for
// that fails before anything is read, saying why; one that just fits is decimated.
TEST_F(P1DecimatorProcessTest, AnOutputNameTooLongForTheFolderFailsSayingSo) {
    const std::string added = ".~decimated_v1.zip";
    for (const bool zipOutput : {false, true}) {
        const std::size_t room = 255 - (zipOutput ? added.size() : added.size() - 4);
        for (const std::size_t length : {room, room + 1, std::size_t{250}}) {
            SCOPED_TRACE(std::to_string(length) + (zipOutput ? " zip" : " plain"));
            const std::string input = Write(std::string(length - 5, 'L') + ".p190", Joined(Survey, "\n"));
            P1DecimatorProcess process(input, Decimate);
            process.zipOutput = zipOutput;
            const std::string output = App::ZipFilePart(process.GetOutputPath());
            ASSERT_EQ(std::filesystem::path(output).filename().string().size(),
                      length + added.size() - (zipOutput ? 0 : 4));
            const std::string errors = RunProcess(process).errors;
            if (length <= room) {
                EXPECT_EQ(errors, "");
                EXPECT_TRUE(Exists(output));
                std::filesystem::remove(output);
            } else {
                EXPECT_EQ(errors,
                          (zipOutput ? "Unable to write zip file: " : "Unable to write output file: ") +
                              output + " (the file name is too long)\n");
            }
            std::filesystem::remove(input);
            EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
        }
    }
}

TEST_F(P1DecimatorProcessTest, AFailedCloseFailsTheRun) {
    const std::string input = Write("L01.p190", Joined(Survey, "\n"));
    std::filesystem::create_directory(input + ".~decimated_v1"); // the rename into place fails
    EXPECT_EQ(RunProcess(input, Decimate).errors,
              "Unable to write output file: " + input + ".~decimated_v1 (Is a directory)\n");
    EXPECT_TRUE(std::filesystem::is_directory(input + ".~decimated_v1"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST_F(P1DecimatorProcessTest, ADamagedInputFailsTheRunAndLeavesAnOlderOutput) {
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 1'500'000; // beyond the first read of the source, which looks sound
    const std::string content = TestSupport::MakeP190Survey(options);
    const std::string archive = dir.File("A.zip");
    TestSupport::WriteZip(archive, {{"L01.p190", content}}, false);
    // One byte of the stored data near its end: only the entry's checksum shows it.
    std::string bytes = TestSupport::ReadFile(archive);
    const size_t at = bytes.find(content.substr(content.size() - 200));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] ^= 0x01;
    TestSupport::WriteFile(archive, bytes);
    const std::string output = Write("L01.p190.~decimated_v1", "AN OLDER OUTPUT");

    const Outcome outcome = RunProcess(archive + " > L01.p190", Decimate);
    EXPECT_NE(outcome.errors, "");
    EXPECT_EQ(outcome.errors.find("File is not a P1 file"), std::string::npos);
    EXPECT_NE(outcome.errors.find("is older and is not this run's result: " + output), std::string::npos);
    EXPECT_EQ(TestSupport::ReadFile(output), "AN OLDER OUTPUT");
}

TEST_F(P1DecimatorProcessTest, ACancelledRunLeavesNoOutput) {
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 200'000;
    const std::string input = dir.File("L01.p190");
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, options));
    for (const int mode : {Decimate, UnDecimate}) {
        P1DecimatorProcess process(input, mode);
        process.GetOutputPath();
        process.Start();
        process.Step();
        ASSERT_FALSE(process.IsStopRequested());
        process.SetCancelled();
        process.Finish();
        EXPECT_EQ(process.GetErrorsText(), "");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << mode;
    }
}

TEST_F(P1DecimatorProcessTest, EachStepMovesTheProgressByWholePercents) {
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 100'000;
    const std::string input = dir.File("L01.p190");
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, options));
    const Outcome outcome = RunProcess(input, Decimate);
    EXPECT_EQ(outcome.errors, "");
    ASSERT_GE(outcome.percents.size(), 2u);
    EXPECT_LE(outcome.percents.size(), 102u);
    for (size_t i = 1; i + 1 < outcome.percents.size(); ++i)
        EXPECT_GT(outcome.percents[i], outcome.percents[i - 1]);
    EXPECT_EQ(outcome.percents.back(), 100);
}

// The fields of a P1/11 R record with one receiver at 1010.0, 2020.0, from a reference at 1000.0, 2000.0.
std::vector<std::string> P111Record() {
    std::vector<std::string> fields(31, "0");
    fields[0] = "R";
    fields[12] = "1000.0";
    fields[13] = "2000.0";
    fields[28] = "1010.0";
    fields[29] = "2020.0";
    return fields;
}

TEST_F(P1DecimatorProcessTest, P111FilesGoToTheirOwnProcessors) {
    const std::string input =
        Write("L01.p111", "IOGP,P1,1,0\n" + Utils::JoinStrings(P111Record(), ",") + "\n");
    P1DecimatorProcess process(input, Decimate);
    process.GetOutputPath();
    EXPECT_EQ(RunProcess(process).errors, "");
    EXPECT_EQ(process.GetFileType(), Domain::PxP111File);
    EXPECT_EQ(process.GetProgress().statusText,
              "Decimating P111 File: " + input + " to " + input + ".~decimated_v1");
    const auto lines = TestSupport::SplitLines(TestSupport::ReadFile(input + ".~decimated_v1"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Utils::SplitString(lines[1], ',')[28], "10.0");
}

// Runs both directions over the file with the address space capped at `headroom` beyond what the process
// already has, in a child process, so that the limit stays there. 0 when both ran without an error.
int DecimateUnderMemoryLimit(const std::string& input, rlim_t headroom) {
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t used = 0;
    while (std::getline(status, line))
        if (line.starts_with("VmSize:"))
            used = std::stoull(line.substr(7)) * 1024;
    const rlimit limit{used + headroom, used + headroom};
    if (used == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    const bool decimated = RunProcess(input, Decimate).errors.empty();
    return decimated && RunProcess(input + ".~decimated_v1", UnDecimate).errors.empty() ? 0 : 1;
}

// A P1/11 record holds any number of receivers, so its R lines are rewritten whatever their length; a huge
// one (garbage, or a region of zeros that a crash left in the file) takes no more memory than a short one.
TEST_F(P1DecimatorProcessTest, P111LinesOfAnyLengthTakeLittleMemory) {
    const std::string head = Utils::JoinStrings(P111Record(), ",") + ",";
    const std::string decimatedHead = Utils::ReplaceText(head, ",1010.0,2020.0,", ",10.0,20.0,");
    const std::string restoredHead = Utils::ReplaceText(head, ",1010.0,2020.0,", ",   1010.0,   2020.0,");
    const std::string input = dir.File("L01.p111");
    {
        std::ofstream out(input, std::ios::binary);
        out << "IOGP,P1,1,0\n" << head;
        const std::string junk = std::string(1 << 19, 'x') + std::string(1 << 19, '\0');
        for (int i = 0; i < 24; ++i)
            out << junk;
        out << ",1\nEOF\n";
    }
    constexpr rlim_t Headroom = 32 << 20;
    EXPECT_EXIT(std::_Exit(DecimateUnderMemoryLimit(input, Headroom)), ::testing::ExitedWithCode(0), "");

    // The long field came through as it was, both ways (compared without printing 24 MB).
    const std::string tail =
        Utils::ReplaceText(TestSupport::ReadFile(input).substr(12 + head.size()), "\n", "\r\n");
    EXPECT_TRUE(TestSupport::ReadFile(input + ".~decimated_v1") == "IOGP,P1,1,0\r\n" + decimatedHead + tail);
    EXPECT_TRUE(TestSupport::ReadFile(input + ".~undecimated") == "IOGP,P1,1,0\r\n" + restoredHead + tail);
}

// A file size limit stands in for a full disk; in a child process, so that the limit stays there.
int DecimateUnderSizeLimit(const std::string& input, bool zipOutput) {
    const TestSupport::FileSizeLimit limit(64 * 1024);
    if (!limit.Active())
        return 2;
    P1DecimatorProcess process(input, Decimate);
    process.zipOutput = zipOutput;
    const std::string output = App::ZipFilePart(process.GetOutputPath());
    const std::string expected =
        (zipOutput ? "Unable to write zip file: " : "Unable to write output file: ") + output +
        " (File too large)";
    const Outcome outcome = RunProcess(process);
    return outcome.errors == expected + "\n" && !Exists(output) ? 0 : 1;
}

TEST_F(P1DecimatorProcessTest, AFullDiskFailsTheRunAndLeavesNoOutput) {
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 1'000'000;
    options.seed = 7;
    const std::string input = dir.File("L01.p190");
    // Random receivers, so that even the zipped output passes the limit.
    std::string text = Joined(TestSupport::MakeP190EdgeCaseLines(7, 20000), "\n");
    TestSupport::WriteFile(input, text);
    for (const bool zipOutput : {false, true})
        EXPECT_EXIT(std::_Exit(DecimateUnderSizeLimit(input, zipOutput)), ::testing::ExitedWithCode(0), "")
            << zipOutput;
}

// An archive of a few hundred kilobytes whose entry expands far beyond the small disk it lies on, given to
// the decimate tool: the run stops at the first write that fails, having read little more of the entry than
// the disk holds, and what it wrote goes at once, so the disk is free again. The same when the entry is one
// line.
TEST_F(P1DecimatorProcessTest, AnEntryLargerThanTheDiskStopsAtTheFirstFailedWrite) {
    constexpr std::uint64_t DiskBytes = 2 << 20;
    constexpr std::uint64_t EntryBytes = 128 << 20;
    const TestSupport::SmallFilesystem disk(dir.File("small"), DiskBytes, ::getuid(), ::getgid());
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Error();
    const std::string header = TestSupport::P190HeaderRecords()[0] + "\n";
    const std::string archive = dir.File("small/L01.zip");
    // What decimation copies, so that the output grows as the entry is read: records, or one endless line.
    for (const std::string& repeated :
         {TestSupport::P190SourceRecord(1, 4'567'890, 65'432'100) + "\n", std::string(1000, 'C')}) {
        TestSupport::WriteLargeZipEntry(archive, "L01.p190", header, repeated, EntryBytes);
        ASSERT_LT(std::filesystem::file_size(archive), DiskBytes / 4);

        P1DecimatorProcess process(archive + " > L01.p190", Decimate);
        const std::string output = process.GetOutputPath();
        const Outcome outcome = RunProcess(process);
        EXPECT_EQ(outcome.errors, "Unable to write output file: " + output + " (No space left on device)\n");
        // How far the entry was read, as the progress shows it: the disk holds less than two percent of it.
        EXPECT_LT(process.GetProgress().percentDone, 2.0);
        EXPECT_EQ(TestSupport::FolderNames(dir.File("small")), std::vector<std::string>{"L01.zip"});
    }
}

class RecordingClient : public App::ThreadedProcessClient {
public:
    void OnStateChanged(int state) override {
        finished = finished || state == App::ThreadedProcessThread::Finished;
    }
    void OnProgress(App::ProcessProgress p, App::ThreadableProcess*) override { progress.push_back(p); }

    bool finished = false;
    std::vector<App::ProcessProgress> progress;
};

TEST_F(P1DecimatorProcessTest, RunsOnAWorkerThread) {
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 2'000'000;
    const std::string input = dir.File("L01.p190");
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, options));
    TestSupport::EventPump pump;
    RecordingClient client;
    auto* process = new P1DecimatorProcess(input, Decimate);
    const std::string output = process->GetOutputPath();
    {
        App::ThreadedProcessThread thread(process, {});
        thread.SetClient(&client, true);
        thread.Start();
        ASSERT_TRUE(pump.WaitUntil([&] { return client.finished; }));
        EXPECT_EQ(thread.GetErrorsText(), "");
    }
    // One report per whole percent, each a change, and the one the thread always sends after the end.
    ASSERT_FALSE(client.progress.empty());
    EXPECT_LE(client.progress.size(), 103u);
    for (size_t i = 1; i + 1 < client.progress.size(); ++i)
        EXPECT_FALSE(client.progress[i] == client.progress[i - 1]) << i;
    EXPECT_EQ(client.progress.back().percentDone, 100.0);
    EXPECT_EQ(client.progress.back().statusText, "Decimating P190 File: " + input + " to " + output);
    EXPECT_TRUE(Exists(output));
}

// An archive beside a planted folder link, written by Python's zipfile: the entries' outputs lie beside the
// archive whatever folder they have inside it, so no folder is made and none is written through, and names
// that cannot be local file names are refused with the entry named.
class P1DecimatorZipEntryTest : public ::testing::Test {
protected:
    P1DecimatorZipEntryTest() {
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(outside);
        std::filesystem::create_directory_symlink(outside, folder + "/link");
        TestSupport::WriteFile(
            survey, TestSupport::MakeP190Survey({.minimumBytes = 2000, .cables = 1, .receiversPerCable = 6}));
        TestSupport::ZipFilesWithPython(archive, {{survey, "link/L01.p190"},
                                                  {survey, "sub/L01.p190"},
                                                  {survey, "../.."},
                                                  {survey, "a\rb\n.p190"}});
    }

    TestSupport::TempDir dir;
    std::string folder = dir.File("zips");
    std::string outside = dir.File("outside");
    std::string survey = dir.File("L01.p190");
    std::string archive = folder + "/A.zip";
};

TEST_F(P1DecimatorZipEntryTest, OutputsStayInsideTheArchivesFolder) {
    const struct {
        std::string entry;
        std::string errors;
    } cases[] = {
        {"link/L01.p190", ""},
        {"../..", "Unable to open output file for the zip entry: ../..\n"},
        {"a\rb\n.p190", "Unable to open output file for the zip entry: a\\rb\\n.p190\n"},
        {"sub/L01.p190", ""},
    };
    for (const auto& c : cases) {
        for (const int mode : {Decimate, UnDecimate}) {
            for (const bool zipOutput : {false, true})
                EXPECT_EQ(RunProcess(archive + " > " + c.entry, mode, zipOutput).errors, c.errors) << c.entry;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link"));
    // The survey holds no decimated lines, so undecimating it writes nothing.
    EXPECT_EQ(
        TestSupport::FolderNames(folder),
        (std::vector<std::string>{"A.zip", "L01.p190.~decimated_v1", "L01.p190.~decimated_v1.zip", "link"}));
    EXPECT_EQ(TestSupport::FolderNames(dir.Path()),
              (std::vector<std::string>{"L01.p190", "outside", "zips"}));
}

} // namespace
