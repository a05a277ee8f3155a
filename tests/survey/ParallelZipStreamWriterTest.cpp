#include "survey/ParallelZipStreamWriter.h"

#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Domain::ParallelZipStreamWriter;
using TestSupport::TempDir;

constexpr size_t Block = ParallelZipStreamWriter::BlockSize;

// Writes the lines, in parts of at most `part` bytes when given, and returns the archive's size; 0 when
// Close failed.
uintmax_t WriteArchive(App::StreamWriter& writer, const std::vector<std::string>& lines, size_t part = 0) {
    for (const std::string& line : lines) {
        size_t done = 0;
        for (; part > 0 && line.size() - done > part; done += part)
            writer.WritePart(std::string_view(line).substr(done, part));
        writer.WriteLine(std::string_view(line).substr(done));
    }
    return writer.Close() ? std::filesystem::file_size(writer.OutputPath()) : 0;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(ParallelZipStreamWriterTest, WritesOneEntryThatOtherReadersAccept) {
    TestSupport::P190SurveyOptions survey;
    survey.minimumBytes = 3'000'000;
    const std::vector<std::string> manyBlocks = TestSupport::SplitLines(TestSupport::MakeP190Survey(survey));
    const struct {
        const char* what;
        std::vector<std::string> lines;
        size_t part;
    } cases[] = {
        {"many blocks", manyBlocks, 0},
        {"nothing", {}, 0},
        {"one empty line", {""}, 0},
        {"exactly one block", {std::string(Block - 1, 'x')}, 0},
        {"a line over several blocks", {"head", std::string(Block * 5 / 2, 'y'), "tail"}, 0},
        {"a line over several blocks in parts", {"head", std::string(Block * 5 / 2, 'y'), "tail"}, 100'000},
        {"exactly one block in parts", {std::string(Block - 1, 'x')}, Block / 2},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        for (const int workers : {1, 3}) {
            const std::string archive = dir.File("out.zip");
            ParallelZipStreamWriter writer(archive, "dir/../L01.p190.~decimated_v1", workers);
            ASSERT_FALSE(writer.HasErrors()) << c.what;
            EXPECT_EQ(writer.EntryName(), "dir/L01.p190.~decimated_v1");
            ASSERT_GT(WriteArchive(writer, c.lines, c.part), 0u) << c.what;
            EXPECT_EQ(TestSupport::PythonZipSummary(archive).output,
                      "ok\n" + TestSupport::ZipSummaryLine("dir/L01.p190.~decimated_v1", Joined(c.lines)) +
                          "\n")
                << c.what << " with " << workers;
            EXPECT_EQ(TestSupport::UnzipTest(archive).exitCode, 0) << c.what;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        }
    }
}

TEST(ParallelZipStreamWriterTest, CompressesAsWellAsOneStream) {
    TestSupport::P190SurveyOptions survey;
    survey.minimumBytes = 4'000'000;
    const std::vector<std::string> lines = TestSupport::SplitLines(TestSupport::MakeP190Survey(survey));
    const TempDir dir;
    ParallelZipStreamWriter parallel(dir.File("parallel.zip"), "L01.p190", 4);
    const auto single = App::CreateZipStreamWriter(dir.File("single.zip") + " > L01.p190");
    const double parallelSize = static_cast<double>(WriteArchive(parallel, lines));
    const double singleSize = static_cast<double>(WriteArchive(*single, lines));
    EXPECT_GT(parallelSize, 0);
    EXPECT_LT(parallelSize, singleSize * 1.01);
}

// Without Close the writer's blocks are dropped: an archive that was never completed must not appear.
TEST(ParallelZipStreamWriterTest, AWriterDestroyedWithoutCloseLeavesTheNameAsItWas) {
    const TempDir dir;
    const std::string archive = dir.File("out.p190.zip");
    TestSupport::WriteFile(archive, "old");
    {
        ParallelZipStreamWriter writer(archive, "out.p190");
        ASSERT_FALSE(writer.HasErrors()) << writer.GetErrorsText();
        for (size_t written = 0; written < 3 * Block; written += 81)
            writer.WriteLine(std::string(80, 'x'));
    }
    EXPECT_EQ(TestSupport::ReadFile(archive), "old");
    EXPECT_EQ(TestSupport::FolderNames(dir.Path()), std::vector<std::string>{"out.p190.zip"});
}

TEST(ParallelZipStreamWriterTest, ArchivesThatCannotBeMadeLeaveNothing) {
    const TempDir dir;
    const struct {
        std::string archive;
        std::string entry;
        std::string error;
    } cases[] = {
        {dir.File("missing/out.zip"), "a.txt",
         "Unable to open output zip file: " + dir.File("missing/out.zip")},
        {dir.File("out.zip"), "../..", "Unable to open file in zip file: ../.."},
    };
    for (const auto& c : cases) {
        ParallelZipStreamWriter writer(c.archive, c.entry);
        EXPECT_EQ(writer.GetErrors(), std::vector<std::string>{c.error});
        writer.WriteLine("ignored");
        EXPECT_FALSE(writer.Close());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}

} // namespace
