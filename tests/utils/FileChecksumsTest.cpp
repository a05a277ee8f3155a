#include "utils/FileChecksums.h"

#include "utils/Exception.h"

#include "tests/support/DiskLimits.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::FolderEntries;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

constexpr const char* EmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The digest that coreutils computes for the same file.
std::string Sha256sum(const std::string& path) {
    return TestSupport::RunCommand("sha256sum -b " + TestSupport::ShellQuote(path)).output.substr(0, 64);
}

std::string RandomBytes(size_t size) {
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

TEST(ChecksumFileName, AppendsTheSuffixToAnyPathUnchanged) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/Survey/P1/LINE_0001.p190", "/Survey/P1/LINE_0001.p190.cs.txt"},
        {"/Survey/P1/Line_0001.P190", "/Survey/P1/Line_0001.P190.cs.txt"},
        {"P1/LINE_0001.p190.~uploading", "P1/LINE_0001.p190.~uploading.cs.txt"},
        {"a.p190.cs.txt", "a.p190.cs.txt.cs.txt"},
        {"/no/such/folder/x", "/no/such/folder/x.cs.txt"},
        {"", ".cs.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utils::GetChecksumFileName(c.path), c.expected) << c.path;
}

// Sizes around the 4096-byte block of older readers and the 1 MiB block read here.
class ChecksumSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(ChecksumSizes, ChecksumFileHoldsTheDigestOfSha256sumAndALineFeed) {
    const TestSupport::TempDir temp;
    const std::string data = temp.File("LINE_0001.p190");
    WriteFile(data, RandomBytes(GetParam()));

    const std::string name = Utils::WriteChecksumFile(data);

    EXPECT_EQ(name, data + ".cs.txt");
    const std::string expected = Sha256sum(data);
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(ReadFile(name), expected + "\n");
    EXPECT_EQ(Utils::GetChecksum(data), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChecksumSizes,
                         ::testing::Values(0, 1, 4095, 4096, 4097, 1024 * 1024, 1024 * 1024 + 1));

TEST(Checksum, KnownDigestsAreLowerCase) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("empty"), "");
    WriteFile(temp.File("abc"), "abc");
    EXPECT_EQ(Utils::GetChecksum(temp.File("empty")), EmptyDigest);
    EXPECT_EQ(Utils::GetChecksum(temp.File("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Crosses the 4 GiB mark that 32-bit sizes and offsets would wrap at; sparse, so it costs no disk.
TEST(Checksum, SparseFileOverFourGigabytesMatchesSha256sum) {
    const TestSupport::TempDir temp;
    const std::string data = temp.File("big.p190");
    {
        const int fd = open(data.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const off_t size = (off_t{4} << 30) + 4097;
        ASSERT_EQ(ftruncate(fd, size), 0);
        // Marks on both sides of 4 GiB, so a wrapped offset would change the digest.
        ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(pwrite(fd, "wrap", 4, off_t{4} << 30), 4);
        ASSERT_EQ(pwrite(fd, "tail", 4, size - 4), 4);
        close(fd);
    }
    const std::string name = Utils::WriteChecksumFile(data);
    EXPECT_EQ(ReadFile(name), Sha256sum(data) + "\n");
}

TEST(ChecksumFile, WritingTwiceReplacesTheFileAndLeavesNothingElse) {
    const TestSupport::TempDir temp;
    const std::string data = temp.File("a.p190");
    WriteFile(data, "first");
    WriteFile(data + ".cs.txt", std::string(200, 'x'));
    Utils::WriteChecksumFile(data);
    WriteFile(data, "second");

    const std::string name = Utils::WriteChecksumFile(data);

    EXPECT_EQ(ReadFile(name), Sha256sum(data) + "\n");
    EXPECT_EQ(fs::file_size(name), 65u);
    EXPECT_EQ(FolderEntries(temp.Path()), (std::set<std::string>{"a.p190", "a.p190.cs.txt"}));
}

TEST(ChecksumFile, NewFileHasTheModeTheUmaskGives) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("a"), "x");
    const mode_t mask = umask(022);
    const std::string name = Utils::WriteChecksumFile(temp.File("a"));
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Data files that cannot be read: nothing is written and an existing checksum file stays as it was.
TEST(ChecksumFile, UnreadableDataFileIsReportedAndChangesNothing) {
    const TestSupport::TempDir temp;
    fs::create_directory(temp.File("folder.p190"));
    ASSERT_EQ(mkfifo(temp.File("pipe.p190").c_str(), 0644), 0);
    const std::string cases[] = {
        temp.File("missing.p190"),
        temp.File("folder.p190"),
        // A pipe without a writer: refused rather than waited on.
        temp.File("pipe.p190"),
    };
    for (const std::string& data : cases) {
        WriteFile(data + ".cs.txt", "old");
        std::string errorText;

        EXPECT_EQ(Utils::WriteChecksumFile(data, errorText), "") << data;
        EXPECT_NE(errorText.find(data), std::string::npos) << errorText;
        EXPECT_EQ(ReadFile(data + ".cs.txt"), "old") << data;
        EXPECT_THROW(Utils::WriteChecksumFile(data), App::Exception) << data;
        EXPECT_EQ(Utils::GetChecksum(data, errorText), "") << data;
        EXPECT_FALSE(errorText.empty()) << data;
    }
    EXPECT_EQ(FolderEntries(temp.Path()).size(), 5u);
}

// /proc/self/mem opens, but reading its first page fails: a read error after a successful open.
TEST(Checksum, ReadErrorAfterOpeningIsReported) {
    std::string errorText;
    EXPECT_EQ(Utils::GetChecksum("/proc/self/mem", errorText), "");
    EXPECT_NE(errorText.find("Cannot read /proc/self/mem"), std::string::npos) << errorText;
}

// /proc cannot be written even by root; the data file itself reads fine.
TEST(ChecksumFile, FolderThatCannotBeWrittenIsReported) {
    ASSERT_FALSE(Utils::GetChecksum("/proc/version").empty());
    std::string errorText;
    EXPECT_EQ(Utils::WriteChecksumFile("/proc/version", errorText), "");
    EXPECT_NE(errorText.find("/proc/version.cs.txt"), std::string::npos) << errorText;
    EXPECT_THROW(Utils::WriteChecksumFile("/proc/version"), App::Exception);
}

// Folder permissions do not bind root, so the checksum is written by an unprivileged user in a child process.
TEST(ChecksumFile, ReadOnlyFolderIsReported) {
    const TestSupport::TempDir temp;
    const fs::path folder = temp.Path() / "locked";
    fs::create_directory(folder);
    WriteFile((folder / "a").string(), "x");
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    enum Outcome { Reported = 0, Written = 1, Silent = 2 };
    const int outcome = TestSupport::RunAsUnprivilegedUser(
        [&] {
            std::string errorText;
            if (!Utils::WriteChecksumFile((folder / "a").string(), errorText).empty())
                return Written;
            return errorText.find((folder / "a.cs.txt").string()) != std::string::npos ? Reported : Silent;
        },
        temp.Path());
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(outcome, Reported);
    EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"a"});
}

TEST(ChecksumFile, FullDiskKeepsTheOldChecksumFileAndLeavesNoTemporaryFile) {
    const TestSupport::TempDir temp;
    const std::string data = temp.File("a.p190");
    WriteFile(data, "data");
    WriteFile(data + ".cs.txt", "old");
    std::string errorText;
    std::string name;
    {
        const TestSupport::FileSizeLimit limit(10);
        ASSERT_TRUE(limit.Active());
        name = Utils::WriteChecksumFile(data, errorText);
    }
    EXPECT_EQ(name, "");
    EXPECT_NE(errorText.find("Cannot write " + data + ".cs.txt"), std::string::npos) << errorText;
    EXPECT_EQ(ReadFile(data + ".cs.txt"), "old");
    EXPECT_EQ(FolderEntries(temp.Path()), (std::set<std::string>{"a.p190", "a.p190.cs.txt"}));
}

// A folder in the way of the checksum name: the rename fails and the temporary file goes.
TEST(ChecksumFile, FolderUnderTheChecksumNameIsReported) {
    const TestSupport::TempDir temp;
    const std::string data = temp.File("a.p190");
    WriteFile(data, "data");
    fs::create_directory(data + ".cs.txt");
    std::string errorText;
    EXPECT_EQ(Utils::WriteChecksumFile(data, errorText), "");
    EXPECT_FALSE(errorText.empty());
    EXPECT_EQ(FolderEntries(temp.Path()), (std::set<std::string>{"a.p190", "a.p190.cs.txt"}));
}

} // namespace
