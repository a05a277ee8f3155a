/*
 * Tests for the deflating zip writers: lines or raw bytes go in through ZipStreamWriter or
 * ZipArchiveWriter, and the finished archive is checked by Python's zipfile and unzip. Within one
 * ZipArchiveWriter, OpenEntry, Write, CloseEntry and Commit run in that order, and each entry is
 * checked on its own. Other tests compare byte-identical archives across worker counts and compare
 * the size against a single-stream archive. They also check that a discarded writer or a failed
 * open leaves no archive and no temporary file behind.
 */
#include "app/ZipArchiveWriter.h"

#include "app/StreamWriter.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using App::ZipArchiveWriter;
using TestSupport::FolderNames;
using TestSupport::TempDir;

constexpr size_t Block = ZipArchiveWriter::BlockSize;

// Writes the lines, in parts of at most `part` bytes when given, and returns the archive's size; 0 when
// Close failed.
uintmax_t WriteArchive(App::StreamWriter& writer, const std::vector<std::string>& lines, size_t part = 0) {
    for (const std::string& line : lines) {
        size_t done = 0;
        // The test is strict, so a line exactly `part` bytes long goes whole to WriteLine. A
        // 250-byte line with part 100 is written as 100 and 100 through WritePart, then 50 through
        // WriteLine, which ends the line.
        for (; part > 0 && line.size() - done > part; done += part)
            writer.WritePart(std::string_view(line).substr(done, part));
        writer.WriteLine(std::string_view(line).substr(done));
    }
    // Even an archive with no lines has headers, so a size of 0 can only mean that Close failed.
    return writer.Close() ? std::filesystem::file_size(writer.OutputPath()) : 0;
}

// Each line gets its own newline, matching what WriteLine produced. No lines gives "", and one
// empty line gives "\n".
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Bytes that deflate cannot shrink, then survey lines that it shrinks well.
std::string MixedBytes(size_t size) {
    // The first half, rounded down, is noise. For an odd size the survey half gets the extra byte.
    std::string bytes(size / 2, '\0');
    uint64_t seed = 88172645463325252ull;
    for (char& c : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // Each byte is the top byte of a 64-bit shift-and-xor generator, so a fixed seed gives the
        // same noise on every run.
        c = static_cast<char>(seed >> 56);
    }
    TestSupport::P190SurveyOptions survey;
    survey.minimumBytes = size - bytes.size();
    // The survey is generated at least as long as needed and then cut to the exact remaining
    // length.
    bytes += TestSupport::MakeP190Survey(survey).substr(0, size - bytes.size());
    return bytes;
}

// A fixed timestamp keeps the entry headers, and so the archive bytes, the same from run to run,
// which the worker comparison relies on.
App::ZipDate FixedDate() {
    App::ZipDate date{};
    date.tmz_date = {10, 20, 8, 3, 4, 2024}; // 2024-05-03 08:20:10
    return date;
}

// Each case runs with one and three workers and reuses out.zip, which the next run overwrites.
TEST(ZipArchiveWriterTest, LinesOfEveryShapeGiveOneEntryThatOtherReadersAccept) {
    TestSupport::P190SurveyOptions survey;
    survey.minimumBytes = 3'000'000;
    const std::vector<std::string> manyBlocks = TestSupport::SplitLines(TestSupport::MakeP190Survey(survey));
    const struct {
        const char* what;
        std::vector<std::string> lines;
        // A nonzero part splits long lines through WritePart. With Block/2, the line of Block-1
        // bytes goes as one Block/2 part, then the rest through WriteLine.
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
            App::ZipStreamWriter writer(archive, "dir/../L01.p190.~decimated_v1", workers);
            ASSERT_FALSE(writer.HasErrors()) << c.what;
            // The test expects the name with its ".." component dropped.
            EXPECT_EQ(writer.EntryName(), "dir/L01.p190.~decimated_v1");
            ASSERT_GT(WriteArchive(writer, c.lines, c.part), 0u) << c.what;
            EXPECT_EQ(TestSupport::PythonZipSummary(archive).output,
                      "ok\n" + TestSupport::ZipSummaryLine("dir/L01.p190.~decimated_v1", Joined(c.lines)) +
                          "\n")
                << c.what << " with " << workers;
            EXPECT_EQ(TestSupport::UnzipTest(archive).exitCode, 0) << c.what;
            // Only the archive remains, so no temporary file survives a successful Close.
            EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"out.zip"});
        }
    }
}

// Several entries of one archive, each its own deflate stream: none reaches into the one before.
TEST(ZipArchiveWriterTest, EntriesAfterOneAnotherAreEachComplete) {
    const std::string big = MixedBytes(3 * Block + 12345);
    const std::string small = "a few bytes\n";
    const TempDir dir;
    const std::string archive = dir.File("out.zip");
    // Entries are checked one by one, so each entry's deflate stream has to stand alone.
    ZipArchiveWriter writer(archive, 4);
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.OpenEntry("big.bin", FixedDate(), false));
    ASSERT_TRUE(writer.Write(big));
    ASSERT_TRUE(writer.OpenEntry("folder/", FixedDate(), false)); // completes big.bin
    ASSERT_TRUE(writer.OpenEntry("small.txt", FixedDate(), false));
    ASSERT_TRUE(writer.Write(small));
    // CloseEntry ends small.txt explicitly, and Commit ends the last entry.
    ASSERT_TRUE(writer.CloseEntry());
    ASSERT_TRUE(writer.OpenEntry("big again.bin", FixedDate(), true));
    ASSERT_TRUE(writer.Write(big));
    ASSERT_TRUE(writer.Commit());

    EXPECT_EQ(TestSupport::PythonZipSummary(archive).output,
              "ok\n" + TestSupport::ZipSummaryLine("big.bin", big) + "\n" +
                  TestSupport::ZipSummaryLine("folder/", "") + "\n" +
                  TestSupport::ZipSummaryLine("small.txt", small) + "\n" +
                  TestSupport::ZipSummaryLine("big again.bin", big) + "\n");
    const auto unzip = TestSupport::UnzipTest(archive);
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
}

TEST(ZipArchiveWriterTest, TheArchiveIsTheSameWhateverTheNumberOfWorkers) {
    const std::string data = MixedBytes(5 * Block + 999);
    const TempDir dir;
    std::vector<std::string> archives;
    // The worker counts 1, 2 and 8 must produce identical files. The data spans more than five
    // blocks, so the split actually matters.
    for (const int workers : {1, 2, 8}) {
        const std::string archive = dir.File(std::to_string(workers) + ".zip");
        ZipArchiveWriter writer(archive, workers);
        // WorkerLimit reports the requested count as given.
        EXPECT_EQ(writer.WorkerLimit(), workers);
        ASSERT_TRUE(writer.OpenEntry("data.bin", FixedDate(), false));
        ASSERT_TRUE(writer.Write(data));
        ASSERT_TRUE(writer.Commit());
        archives.push_back(TestSupport::ReadFile(archive));
    }
    EXPECT_EQ(archives[0], archives[1]);
    EXPECT_EQ(archives[0], archives[2]);
    // With no count given, the writer still picks at least one worker.
    EXPECT_GT(ZipArchiveWriter(dir.File("unused.zip")).WorkerLimit(), 0);
}

// Each block is primed with the 32 KiB before it, so splitting costs almost nothing against one stream at the
// same level, here written by Python's zipfile.
TEST(ZipArchiveWriterTest, CompressesAsWellAsOneStream) {
    TestSupport::P190SurveyOptions survey;
    survey.minimumBytes = 4'000'000;
    const std::string text = TestSupport::MakeP190Survey(survey);
    const TempDir dir;
    TestSupport::WriteFile(dir.File("L01.p190"), text);
    TestSupport::ZipFilesWithPython(dir.File("single.zip"), {{dir.File("L01.p190"), "L01.p190"}});
    ZipArchiveWriter parallel(dir.File("parallel.zip"), 4);
    ASSERT_TRUE(parallel.OpenEntry("L01.p190", FixedDate(), false));
    ASSERT_TRUE(parallel.Write(text));
    ASSERT_TRUE(parallel.Commit());
    const auto parallelSize = static_cast<double>(std::filesystem::file_size(dir.File("parallel.zip")));
    const auto singleSize = static_cast<double>(std::filesystem::file_size(dir.File("single.zip")));
    // A 1% margin over a single stream bounds what block splitting may cost, and the second check
    // confirms that real compression happened.
    EXPECT_LT(parallelSize, singleSize * 1.01);
    EXPECT_LT(parallelSize, static_cast<double>(text.size()) / 3);
}

// Without Commit, or with blocks still being deflated when the writer is discarded (a cancel), nothing that
// was not completed appears, and no temporary file is left.
TEST(ZipArchiveWriterTest, ADiscardedWriterLeavesTheNameAsItWas) {
    // Twenty blocks keep deflation busy, so destruction can happen while blocks are still in
    // flight.
    const std::string data = MixedBytes(20 * Block);
    const TempDir dir;
    const std::string archive = dir.File("out.p190.zip");
    for (const bool existing : {false, true}) {
        if (existing)
            TestSupport::WriteFile(archive, "old");
        // In the destroyOnly case the writer just goes out of scope, which has to clean up like
        // Discard does.
        for (const bool destroyOnly : {false, true}) {
            ZipArchiveWriter writer(archive, 4);
            ASSERT_TRUE(writer.OpenEntry("out.p190", FixedDate(), true));
            ASSERT_TRUE(writer.Write(data));
            if (!destroyOnly) {
                writer.Discard();
                // After Discard, both Commit and Write fail, so nothing can bring the archive
                // back.
                EXPECT_FALSE(writer.Commit());
                EXPECT_FALSE(writer.Write("more"));
            }
        }
        // When an older file was present, it survives both rounds with its contents unchanged.
        EXPECT_EQ(FolderNames(dir.Path()),
                  existing ? std::vector<std::string>{"out.p190.zip"} : std::vector<std::string>{});
        if (existing) {
            EXPECT_EQ(TestSupport::ReadFile(archive), "old");
        }
    }
}

TEST(ZipArchiveWriterTest, ArchivesThatCannotBeMadeLeaveNothing) {
    const TempDir dir;
    const struct {
        std::string archive;
        std::string entry;
        std::string error;
    } cases[] = {
        {dir.File("missing/out.zip"), "a.txt",
         "Unable to open output zip file: " + dir.File("missing/out.zip") + " (No such file or directory)"},
        {dir.File("out.zip"), "../..", "Unable to open file in zip file: ../.."},
    };
    // ZipStreamWriter records the failure at construction, then ignores later lines and reports it
    // again when Close fails.
    for (const auto& c : cases) {
        App::ZipStreamWriter writer(c.archive, c.entry);
        EXPECT_EQ(writer.GetErrors(), std::vector<std::string>{c.error});
        writer.WriteLine("ignored");
        EXPECT_FALSE(writer.Close());
    }
    // A writer whose folder is missing never opens, and every later call fails instead of creating
    // something.
    ZipArchiveWriter writer(dir.File("missing/out.zip"));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.OpenEntry("a.txt", FixedDate(), false));
    EXPECT_FALSE(writer.Commit());
    EXPECT_TRUE(FolderNames(dir.Path()).empty());
}

} // namespace
