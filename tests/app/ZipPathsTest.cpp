#include "app/ZipPaths.h"

#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace App;
using TestSupport::TempDir;
using TestSupport::WriteZip;

TEST(ZipPathsTest, MakeZipPathJoinsOnlyWhenBothPartsAreGiven) {
    EXPECT_EQ(MakeZipPath("/s/l12.zip", "l12.p190"), "/s/l12.zip > l12.p190");
    EXPECT_EQ(MakeZipPath("/s/l12.zip", ""), "/s/l12.zip");
    EXPECT_EQ(MakeZipPath("", "l12.p190"), "");
}

struct SplitCase {
    std::string path;
    bool isZipPath;
    std::string filePart;
    std::string entryPart;
    std::string displayName;
};

class ZipPathSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ZipPathSplitTest, SplitsAtTheFirstSeparatorAndTrims) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(IsZipEntryPath(c.path), c.isZipPath);
    EXPECT_EQ(ZipFilePart(c.path), c.filePart);
    EXPECT_EQ(ZipEntryPart(c.path), c.entryPart);
    EXPECT_EQ(ZipPathDisplayName(c.path), c.displayName);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ZipPathSplitTest,
    ::testing::Values(SplitCase{"/x/a.zip > b.p190", true, "/x/a.zip", "b.p190", "a.zip > b.p190"},
                      SplitCase{"/x/a.zip>b.p190", true, "/x/a.zip", "b.p190", "a.zip > b.p190"},
                      SplitCase{"/x/a.zip   >b.p190", true, "/x/a.zip", "b.p190", "a.zip > b.p190"},
                      SplitCase{"/x/a.zip >\tsub/dir/b.p190 ", true, "/x/a.zip", "sub/dir/b.p190",
                                "a.zip > sub/dir/b.p190"},
                      SplitCase{"/x/a.zip > b > c", true, "/x/a.zip", "b > c", "a.zip > b > c"},
                      SplitCase{" > b.p190", true, "", "b.p190", "b.p190"},
                      SplitCase{"/x/c.p190", false, "/x/c.p190", "/x/c.p190", "c.p190"},
                      SplitCase{"", false, "", "", ""}));

TEST(ZipPathsTest, IsZipFileTestsTheLastExtensionInAnyCase) {
    for (const char* name : {"x.ZIP", "x.Zip", "/s/x.p190.zip", ".zip"})
        EXPECT_TRUE(IsZipFile(name)) << name;
    for (const char* name : {"x.zipx", "x", "/s.zip/x", "x.zip.p190", ""})
        EXPECT_FALSE(IsZipFile(name)) << name;
}

TEST(ZipPathsTest, EntryNamesNeverLeadOutOfTheFolder) {
    const struct {
        const char* entry;
        const char* safe;
    } cases[] = {
        {"l12.p190", "l12.p190"},
        {"sub/dir/l12.p190", "sub/dir/l12.p190"},
        {"../../etc/passwd", "etc/passwd"},
        {"/etc/passwd", "etc/passwd"},
        {"a/./b/../c", "a/b/c"},
        {"a//b/", "a/b"},
        {"..\\..\\x", "..\\..\\x"}, // a backslash is part of a Linux file name, not a separator
        {"..", ""},
        {"/", ""},
        {"", ""},
    };
    const std::filesystem::path folder = "/data/survey";
    for (const auto& c : cases) {
        EXPECT_EQ(SafeZipEntryName(c.entry), c.safe) << c.entry;
        const std::string local = ZipEntryLocalPath(folder.string(), c.entry);
        if (*c.safe == '\0') {
            EXPECT_EQ(local, "") << c.entry;
            continue;
        }
        EXPECT_EQ(local, folder.string() + "/" + c.safe);
        const auto relative = std::filesystem::path(local).lexically_normal().lexically_relative(folder);
        EXPECT_FALSE(relative.empty() || *relative.begin() == "..") << c.entry;
    }
}

TEST(ZipPathsTest, AnEntryBesideItsArchiveKeepsOnlyItsFileName) {
    const struct {
        const char* archive;
        const char* entry;
        const char* beside;
    } cases[] = {
        {"/data/P1/set.zip", "l12.p190", "/data/P1/l12.p190"},
        {"/data/P1/set.zip", "sub/dir/l12.p190", "/data/P1/l12.p190"},
        {"/data/P1/set.zip", "../../etc/passwd", "/data/P1/passwd"},
        {"/data/P1/set.zip", "sub/", "/data/P1/sub"},
        {"/data/P1/set.zip", "..\\x", "/data/P1/..\\x"},
        {"set.zip", "sub/l12.p190", "l12.p190"},
        {"/data/P1/set.zip", "../..", ""},
        {"/data/P1/set.zip", "sub/a\nb", ""},
        {"/data/P1/set.zip", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZipEntryPathBesideArchive(c.archive, c.entry), c.beside) << c.entry;
}

TEST(ZipPathsTest, ListsFileEntriesInArchiveOrder) {
    const TempDir dir;
    const std::string archive = dir.File("set.zip");
    const std::string longName = std::string(300, 'n') + ".p190";
    WriteZip(archive,
             {{"z.p190", "z"}, {"folder/", ""}, {"folder/a.sps", "a"}, {"win\\", ""}, {longName, "l"}});

    EXPECT_EQ(ListZipEntries(archive), (std::vector<std::string>{"z.p190", "folder/a.sps", longName}));
    EXPECT_EQ(ZipEntryPaths(archive),
              (std::vector<std::string>{archive + " > z.p190", archive + " > folder/a.sps",
                                        archive + " > " + longName}));
    EXPECT_EQ(FirstZipEntryPath(archive), archive + " > z.p190");
}

TEST(ZipPathsTest, ArchivesWithoutFileEntriesListNothing) {
    const TempDir dir;
    const std::string folders = dir.File("folders.zip");
    WriteZip(folders, {{"a/", ""}, {"a/b/", ""}});
    const std::string empty = dir.File("empty.zip");
    WriteZip(empty, {});
    const std::string damaged = dir.File("damaged.zip");
    TestSupport::WriteFile(damaged, "PK\x03\x04 this is not an archive");
    const std::string notZip = dir.File("plain.txt");
    WriteZip(notZip, {{"x", "x"}});

    for (const std::string& path : {folders, empty, damaged, dir.File("missing.zip")}) {
        EXPECT_TRUE(ListZipEntries(path).empty()) << path;
        EXPECT_EQ(FirstZipEntryPath(path), "") << path;
    }
    // Only a path named like a zip file is opened as one.
    EXPECT_EQ(ListZipEntries(notZip).size(), 1u);
    EXPECT_TRUE(ZipEntryPaths(notZip).empty());
}

TEST(ZipPathsTest, ZipDateHoldsTheFieldsWithoutMilliseconds) {
    const ZipDate date = DateTimeToZipTime(TDateTime::Encode(2024, 1, 31, 23, 59, 58, 900));
    EXPECT_EQ(date.tmz_date.tm_sec, 58u);
    EXPECT_EQ(date.tmz_date.tm_min, 59u);
    EXPECT_EQ(date.tmz_date.tm_hour, 23u);
    EXPECT_EQ(date.tmz_date.tm_mday, 31u);
    EXPECT_EQ(date.tmz_date.tm_mon, 0u);
    EXPECT_EQ(date.tmz_date.tm_year, 2024u);
    EXPECT_EQ(date.dosDate, 0u);
    EXPECT_EQ(date.internal_fa, 0u);
    EXPECT_EQ(date.external_fa, 0u);
}

TEST(ZipPathsTest, ZipDateIsClampedToWhatAZipEntryCanHold) {
    const ZipDate early = DateTimeToZipTime(TDateTime::Encode(1970, 6, 1, 10, 0, 0));
    EXPECT_EQ(early.tmz_date.tm_year, 1980u);
    EXPECT_EQ(early.tmz_date.tm_mon, 0u);
    EXPECT_EQ(early.tmz_date.tm_mday, 1u);
    const ZipDate late = DateTimeToZipTime(TDateTime::Encode(2200, 6, 1));
    EXPECT_EQ(late.tmz_date.tm_year, 2107u);
    EXPECT_EQ(late.tmz_date.tm_mon, 11u);
}

TEST(ZipPathsTest, FileDateIsTheLastWriteTimeInLocalTime) {
    const TempDir dir;
    const std::string file = dir.File("dated.p190");
    TestSupport::WriteFile(file, "x");
    const TDateTime when = TDateTime::Encode(2021, 3, 4, 5, 6, 7);
    const timespec times[2] = {{std::chrono::system_clock::to_time_t(when.ToTimePoint()), 0},
                               {std::chrono::system_clock::to_time_t(when.ToTimePoint()), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    const ZipDate date = FileDateToZipTime(file);
    EXPECT_EQ(date.tmz_date.tm_year, 2021u);
    EXPECT_EQ(date.tmz_date.tm_mon, 2u);
    EXPECT_EQ(date.tmz_date.tm_mday, 4u);
    EXPECT_EQ(date.tmz_date.tm_hour, 5u);
    EXPECT_EQ(date.tmz_date.tm_min, 6u);
    EXPECT_EQ(date.tmz_date.tm_sec, 7u);

    // A file dated 2300 is later than a zip date can say, not earlier.
    const timespec future[2] = {{10'430'683'200, 0}, {10'430'683'200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), future, 0), 0);
    EXPECT_EQ(FileDateToZipTime(file).tmz_date.tm_year, 2107u);
}

} // namespace
