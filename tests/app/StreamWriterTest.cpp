#include "app/StreamWriter.h"

#include "app/ZipPaths.h"
#include "tests/support/DiskLimits.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using App::StreamWriter;
using TestSupport::FolderNames;
using TestSupport::TempDir;

// Lines that deflate cannot shrink much, so that a size limit is reached early.
void WriteNoise(StreamWriter& writer, int lines) {
    uint32_t seed = 7;
    for (int i = 0; i < lines; ++i) {
        std::string line;
        for (int j = 0; j < 80; ++j) {
            seed = seed * 1664525u + 1013904223u;
            line += static_cast<char>('!' + (seed >> 24) % 90);
        }
        writer.WriteLine(line);
    }
}

void WriteSample(StreamWriter& writer) {
    writer.WriteLine("H0100 first");
    writer.WriteLine("");
    writer.WriteIndented("indented", 3);
    writer.WriteIndented("not indented", 0);
    writer.WriteIndented("not indented either", -2);
    writer.WriteLine("bytes \xC3\xA9 \xFF kept");
    // A line in parts, longer than what the writers gather before they write.
    writer.WritePart("in ");
    writer.WritePart("");
    writer.WritePart(std::string(100'000, 'p'));
    writer.WriteLine(" parts");
}

const std::string SampleLines[] = {"H0100 first",
                                   "",
                                   "   indented",
                                   "not indented",
                                   "not indented either",
                                   "bytes \xC3\xA9 \xFF kept",
                                   "in " + std::string(100'000, 'p') + " parts"};

std::string Joined(const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : SampleLines)
        text += line + lineEnd;
    return text;
}

TEST(StreamWriterTest, TextWriterEndsLinesWithCrLfAndReplacesTheFileOnClose) {
    const TempDir dir;
    const std::string path = dir.File("out.p190");
    TestSupport::WriteFile(path, "old");
    const auto writer = App::CreateTextStreamWriter(path);
    ASSERT_FALSE(writer->HasErrors());
    WriteSample(*writer);
    EXPECT_EQ(TestSupport::ReadFile(path), "old"); // untouched until complete
    EXPECT_TRUE(writer->Close());
    EXPECT_EQ(TestSupport::ReadFile(path), Joined("\r\n"));
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.p190"});
}

TEST(StreamWriterTest, ZipWriterWritesOneDeflatedEntryWithLfEnds) {
    const TempDir dir;
    const std::string archive = dir.File("out.p190.zip");
    {
        const auto writer = App::CreateZipStreamWriter(App::MakeZipPath(archive, "out.p190"));
        ASSERT_FALSE(writer->HasErrors()) << writer->GetErrorsText();
        WriteSample(*writer);
        EXPECT_FALSE(std::filesystem::exists(archive)); // an archive appears only when complete
        ASSERT_TRUE(writer->Close());
    }

    EXPECT_EQ(App::ListZipEntries(archive), std::vector<std::string>{"out.p190"});
    const auto unzip = TestSupport::UnzipTest(archive);
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    const auto python = TestSupport::PythonZipSummary(archive);
    EXPECT_EQ(python.output, "ok\n" + TestSupport::ZipSummaryLine("out.p190", Joined("\n")) + "\n");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.p190.zip"});
}

// A writer that goes without Close (an exception skipped the rest of the writing) leaves the name as it was:
// a half-written output must never pass for a complete one.
TEST(StreamWriterTest, AWriterDestroyedWithoutCloseLeavesTheNameAsItWas) {
    const TempDir dir;
    const std::string text = dir.File("out.p190");
    const std::string archive = dir.File("out.p190.zip");
    const struct {
        std::string name;
        std::function<std::unique_ptr<StreamWriter>()> create;
    } cases[] = {
        {text, [&] { return App::CreateTextStreamWriter(text); }},
        {archive, [&] { return App::CreateZipStreamWriter(App::MakeZipPath(archive, "out.p190")); }},
    };
    for (const auto& c : cases) {
        for (const bool existing : {false, true}) {
            if (existing)
                TestSupport::WriteFile(c.name, "old");
            try {
                const auto writer = c.create();
                ASSERT_FALSE(writer->HasErrors()) << writer->GetErrorsText();
                WriteNoise(*writer, 5000);
                throw std::runtime_error("the processor failed half-way");
            } catch (const std::runtime_error&) {
            }
            EXPECT_EQ(std::filesystem::exists(c.name), existing) << c.name;
            if (existing) {
                EXPECT_EQ(TestSupport::ReadFile(c.name), "old") << c.name;
                std::filesystem::remove(c.name);
            }
            EXPECT_TRUE(FolderNames(dir.Path()).empty()) << c.name << ": no temporary file is left";
        }
    }
}

TEST(StreamWriterTest, ZipWriterReplacesAnExistingArchiveAndDatesTheEntryNow) {
    const TempDir dir;
    const std::string archive = dir.File("out.zip");
    TestSupport::WriteZip(archive, {{"old.txt", "old\n"}, {"other.txt", "x\n"}});
    const TestSupport::TestClock clock(TDateTime::Encode(2031, 7, 4, 10, 20, 31, 900));
    const auto writer = App::CreateZipStreamWriter(archive + " > new.txt");
    writer->WriteLine("new");
    ASSERT_TRUE(writer->Close());
    EXPECT_TRUE(writer->Close()); // a second close changes nothing

    EXPECT_EQ(App::ListZipEntries(archive), std::vector<std::string>{"new.txt"});
    const auto python =
        TestSupport::RunCommand("/usr/bin/python3 -c 'import sys,zipfile; "
                                "print(*zipfile.ZipFile(sys.argv[1]).infolist()[0].date_time)' " +
                                TestSupport::ShellQuote(archive));
    // A zip time counts seconds in twos.
    EXPECT_EQ(python.output, "2031 7 4 10 20 30\n");
}

TEST(StreamWriterTest, ZipPathWithoutSeparatorNamesArchiveAndEntry) {
    const TempDir dir;
    const std::string archive = dir.File("plain.zip");
    const auto writer = App::CreateZipStreamWriter(archive);
    writer->WriteLine("x");
    ASSERT_TRUE(writer->Close());
    // The whole path is the entry's name, kept relative so that unpacking it stays in the target folder.
    EXPECT_EQ(App::ListZipEntries(archive), std::vector<std::string>{archive.substr(1)});
    EXPECT_EQ(TestSupport::UnzipTest(archive).exitCode, 0);
}

TEST(StreamWriterTest, OutputInAMissingFolderGivesOneErrorAndNoFile) {
    const TempDir dir;
    const std::string text = dir.File("missing/out.p190");
    const std::string archive = dir.File("missing/out.zip");
    const struct {
        std::function<std::unique_ptr<StreamWriter>()> create;
        std::string error;
    } cases[] = {
        {[&] { return App::CreateTextStreamWriter(text); },
         "Unable to open output file: " + text + " (No such file or directory)"},
        {[&] { return App::CreateZipStreamWriter(archive + " > out.p190"); },
         "Unable to open output zip file: " + archive + " (No such file or directory)"},
    };
    for (const auto& c : cases) {
        const auto writer = c.create();
        EXPECT_EQ(writer->GetErrors(), std::vector<std::string>{c.error});
        writer->WriteLine("ignored");
        EXPECT_FALSE(writer->Close());
        EXPECT_EQ(writer->GetErrors().size(), 1u);
    }
    EXPECT_TRUE(FolderNames(dir.Path()).empty());
}

TEST(StreamWriterTest, EntryWithoutUsableNameIsRefused) {
    const TempDir dir;
    const std::string archive = dir.File("out.zip");
    const auto writer = App::CreateZipStreamWriter(archive + " > ../..");
    EXPECT_EQ(writer->GetErrors(), std::vector<std::string>{"Unable to open file in zip file: ../.."});
    EXPECT_FALSE(writer->Close());
    EXPECT_TRUE(FolderNames(dir.Path()).empty());
}

using WriterFactory = std::function<std::unique_ptr<StreamWriter>(const std::string&)>;

// A file size limit stands in for a full disk: writes past it fail with EFBIG. 0 when the write error was
// reported (with the system's reason where the writer has it), Close failed and nothing is left in the
// folder.
int WriteUnderSizeLimit(const TempDir& dir, const WriterFactory& create, const std::string& error,
                        const std::string& reason) {
    const TestSupport::FileSizeLimit limit(64 * 1024);
    if (!limit.Active())
        return 2;
    const std::string path = dir.File("out.dat");
    const auto writer = create(path);
    WriteNoise(*writer, 20000);
    const bool closed = writer->Close();
    const bool reported = writer->GetErrors() == std::vector<std::string>{error + path + reason};
    return !closed && reported && FolderNames(dir.Path()).empty() ? 0 : 1;
}

// In a child process, so that the limit does not touch the other tests.
void ExpectWriteErrorLeavesNothing(const WriterFactory& create, const std::string& error,
                                   const std::string& reason = "") {
    const TempDir dir;
    EXPECT_EXIT(std::_Exit(WriteUnderSizeLimit(dir, create, error, reason)), ::testing::ExitedWithCode(0),
                "");
}

TEST(StreamWriterDeathTest, TextWriteErrorIsReportedAndLeavesNoFile) {
    ExpectWriteErrorLeavesNothing([](const std::string& path) { return App::CreateTextStreamWriter(path); },
                                  "Unable to write output file: ", " (File too large)");
}

TEST(StreamWriterDeathTest, ZipWriteErrorIsReportedAndLeavesNoArchive) {
    ExpectWriteErrorLeavesNothing(
        [](const std::string& path) { return App::CreateZipStreamWriter(path + " > out.p190"); },
        "Unable to write zip file: ", " (File too large)");
}

} // namespace

namespace {

// A failed or cancelled run discards its output: the file it would replace stays as it was.
TEST(StreamWriterTest, DiscardLeavesTheOldFileAndNoTemporaryFile) {
    const TestSupport::TempDir dir;
    const std::string text = dir.File("out.txt");
    const std::string archive = dir.File("out.zip");
    const std::pair<std::string, std::function<std::unique_ptr<App::StreamWriter>()>> writers[] = {
        {text, [&] { return App::CreateTextStreamWriter(text); }},
        {archive, [&] { return App::CreateZipStreamWriter(archive + " > out.p190"); }},
    };
    for (const auto& [path, create] : writers) {
        TestSupport::WriteFile(path, "older result");
        auto writer = create();
        writer->WriteLine("partial");
        writer->Discard();
        EXPECT_FALSE(writer->HasErrors()) << writer->GetErrorsText();
        EXPECT_FALSE(writer->Close());
        writer.reset();
        EXPECT_EQ(TestSupport::ReadFile(path), "older result") << path;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

} // namespace
