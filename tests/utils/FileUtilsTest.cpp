/*
 * Tests for the Utils file helpers, run against real entries made in temporary folders:
 * case-folding mask matching, flat and recursive folder listing, single-path records, file sizes
 * and their text form, opening files as C streams or descriptors, and the ListFiles options.
 * ByName, SetTime and ExpectSameTime are shared by several tests: they index records by name,
 * stamp entries with a known time and compare times to the millisecond. The FolderListing fixture
 * builds one mixed folder in SetUp, so each of its tests starts from the same nine entries.
 * Process state such as the umask or the locale is changed only through scoped guards, so it is
 * restored when each test ends.
 */
#include "utils/FileUtils.h"

#include "tests/support/LocaleGuard.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/UmaskGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::WriteFile;

// One name and mask pair, with whether MatchesMask should accept it.
struct MaskCase {
    const char* name;
    const char* mask;
    bool matches;
};

class MaskCases : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskCases, MatchesWithoutRegardToAsciiCase) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

// The mask must cover the whole name: "a.p190.cs.txt" fails "*.p190", while in "x.p190.p190" the
// star takes the first ".p190". "*.*" accepts "README" and "log.*" accepts "log", so a trailing
// ".*" also matches a name with no dot. An empty name matches "*", but an empty mask matches
// nothing. Non-ASCII bytes can still be taken up by a star.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskCases,
    ::testing::Values(MaskCase{"L01.P190", "*.p190", true}, MaskCase{"a.p190", "*.P190", true},
                      MaskCase{"a.p1900", "*.p190", false}, MaskCase{"a.p190.cs.txt", "*.p190", false},
                      MaskCase{"x.p190.p190", "*.p190", true}, MaskCase{".c.p190", "*.p190", true},
                      MaskCase{"README", "*.*", true}, MaskCase{"log", "log.*", true},
                      MaskCase{"logx", "log.*", false}, MaskCase{"a.b", "?.b", true},
                      MaskCase{"ab.b", "?.b", false}, MaskCase{"abcabd", "a*d", true},
                      MaskCase{"abcabc", "a*d", false}, MaskCase{"", "*", true}, MaskCase{"x", "", false},
                      MaskCase{"\xC3\xA9.P190", "*.p190", true},
                      // Only ASCII letters fold: É and é are different names.
                      MaskCase{"\xC3\x89.p190", "\xC3\xA9.p190", false}));

// Keys records by Name so tests can look entries up without relying on listing order. A name seen
// twice fails the test, and the first record is the one kept.
std::map<std::string, Utils::FileAttr> ByName(const std::vector<Utils::FileAttr>& records) {
    std::map<std::string, Utils::FileAttr> names;
    for (const auto& record : records)
        EXPECT_TRUE(names.emplace(record.Name, record).second) << "listed twice: " << record.Name;
    return names;
}

// Sets the access and modification times together. AT_SYMLINK_NOFOLLOW stamps a link itself rather
// than its target. Because ASSERT_EQ sits in a void helper, a failure returns only from this
// function.
void SetTime(const std::string& path, TDateTime time) {
    using namespace std::chrono;
    const auto since = time.ToTimePoint().time_since_epoch();
    // Splits the time point into whole seconds plus a nanosecond remainder, as timespec needs:
    // 1.535 s since the epoch gives {1, 535000000}.
    const auto secs = duration_cast<seconds>(since);
    const timespec stamp{static_cast<time_t>(secs.count()),
                         static_cast<long>(duration_cast<nanoseconds>(since - secs).count())};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Within the millisecond TDateTime keeps.
void ExpectSameTime(TDateTime actual, TDateTime expected, const std::string& what) {
    // Since 86,400,000 ms make up a day, this tolerance is 1.5 ms when Value() counts days. That
    // leaves room for rounding to TDateTime's millisecond.
    EXPECT_NEAR(actual.Value(), expected.Value(), 1.5 / 86'400'000.0) << what;
}

// A time stamp after 2262 lies beyond a nanosecond clock; 2300-07-15 12:00:00 UTC must not wrap to 1715.
TEST(FileTimes, AFileDatedAfter2262IsReadAsItsDate) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("future.p190");
    WriteFile(path, "x");
    // 10,430,683,200 s is past the 9,223,372,036 s that 2^63 nanoseconds reach, so a conversion
    // through a signed 64-bit nanosecond count would overflow here.
    const timespec stamp{10'430'683'200, 250'000'000};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // The expected calendar fields come from the system date command in the local time zone, so
    // the comparison holds under whatever TZ the test runs with.
    const auto date = TestSupport::RunCommand("date -d @10430683200 '+%Y %m %d %H %M %S'");
    ASSERT_EQ(date.exitCode, 0) << date.output;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    ASSERT_EQ(std::sscanf(date.output.c_str(), "%d %d %d %d %d %d", &y, &mo, &d, &h, &mi, &sec), 6);
    // The 250 ms matches the 250,000,000 ns set on the file.
    const TDateTime expected = TDateTime::Encode(y, mo, d, h, mi, sec, 250);

    // Exact equality here: the quarter second must survive both GetFileTime and the GetFiles
    // listing path.
    EXPECT_EQ(Utils::GetFileTime(path), expected);
    const auto listed = Utils::GetFiles(temp.Path().string(), "*.p190");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].LastWriteTime, expected);
}

// Nine entries: five files, one folder and three links. Seven of them end in .p190 in any case;
// "other.txt" and "a.p190.cs.txt" do not.
class FolderListing : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(temp.File("a.p190"), "12345");
        WriteFile(temp.File("B.P190"), "");
        WriteFile(temp.File(".c.p190"), "hidden");
        WriteFile(temp.File("other.txt"), "");
        WriteFile(temp.File("a.p190.cs.txt"), "");
        fs::create_directory(temp.File("x.p190"));
        fs::create_directory_symlink(temp.File("x.p190"), temp.File("folderlink.p190"));
        fs::create_symlink(temp.File("a.p190"), temp.File("filelink.p190"));
        // "gone" is never created, so this link dangles.
        fs::create_symlink(temp.File("gone"), temp.File("dangling.p190"));
    }

    TestSupport::TempDir temp;
};

TEST_F(FolderListing, FlatListingTakesEveryMatchWhateverItsCase) {
    for (const char* mask : {"*.p190", "*.P190"}) {
        const auto names = ByName(Utils::GetFiles(temp.Path().string(), mask));
        // The seven are the files a, B and .c, the folder x, and all three links. Hidden names,
        // folders and dangling links are listed, and the mask's case makes no difference.
        EXPECT_EQ(names.size(), 7u) << mask;
        for (const char* name :
             {"a.p190", "B.P190", ".c.p190", "x.p190", "folderlink.p190", "filelink.p190", "dangling.p190"})
            EXPECT_TRUE(names.count(name)) << name << " with " << mask;
    }
}

TEST_F(FolderListing, RecordsDescribeTheEntryAndFollowLinks) {
    const TDateTime stamp = TDateTime::Encode(2021, 3, 14, 15, 9, 26, 535);
    SetTime(temp.File("a.p190"), stamp);
    SetTime(temp.File("x.p190"), stamp);
    const auto names = ByName(Utils::GetFiles(temp.Path().string(), "*.p190"));
    ASSERT_TRUE(names.count("a.p190") && names.count("B.P190") && names.count("x.p190"));

    const auto& file = names.at("a.p190");
    EXPECT_EQ(file.FullPath, temp.File("a.p190"));
    EXPECT_EQ(file.Extension, "p190");
    EXPECT_FALSE(file.IsDirectory);
    // Five bytes, from the "12345" written in SetUp.
    EXPECT_EQ(file.Size, 5);
    ExpectSameTime(file.LastWriteTime, stamp, "file");

    // Extension keeps the name's own case and has no leading dot.
    EXPECT_EQ(names.at("B.P190").Extension, "P190");
    const auto& folder = names.at("x.p190");
    EXPECT_TRUE(folder.IsDirectory);
    // A folder reports size 0 but still carries its modification time.
    EXPECT_EQ(folder.Size, 0);
    ExpectSameTime(folder.LastWriteTime, stamp, "folder");

    // Links are followed: the folder link reads as a folder and the file link has its target's
    // size. The dangling link is neither a folder nor an error.
    EXPECT_TRUE(names.at("folderlink.p190").IsDirectory);
    EXPECT_EQ(names.at("filelink.p190").Size, 5);
    EXPECT_FALSE(names.at("dangling.p190").IsDirectory);
}

TEST_F(FolderListing, NothingToListGivesAnEmptyResult) {
    // A missing folder, no match, an empty mask and a file given as the folder all give empty
    // results rather than failures.
    EXPECT_TRUE(Utils::GetFiles(temp.File("missing"), "*.p190").empty());
    EXPECT_TRUE(Utils::GetFiles(temp.Path().string(), "*.sps").empty());
    EXPECT_TRUE(Utils::GetFiles(temp.Path().string(), "").empty());
    EXPECT_TRUE(Utils::GetFiles(temp.File("a.p190"), "*.*").empty());
    EXPECT_TRUE(Utils::GetFilesRecursive(temp.File("missing"), "*.*").empty());
    // Even "*" must not list the "." and ".." entries.
    for (const auto& record : Utils::GetFiles(temp.Path().string(), "*"))
        EXPECT_TRUE(record.Name != "." && record.Name != "..");
}

TEST_F(FolderListing, MaskMayNameASubFolder) {
    WriteFile(temp.File("x.p190/in.p190"), "");
    // The part of the mask before the last slash names a subfolder of the given folder, and the
    // part after it still matches without regard to case.
    const auto records = Utils::GetFiles(temp.Path().string(), "x.p190/*.P190");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].FullPath, temp.File("x.p190/in.p190"));
}

// root
//   top.p190
//   sub/          mid.p190, deeper/low.p190, up -> .. (a cycle)
//   .hidden.p190/ inside.p190           listed, never entered
//   loop.p190 -> root                   listed as a folder, never entered
//   out -> elsewhere/ far.p190          never entered
TEST(RecursiveListing, WalksRealSubFoldersOnlyOnceDepthFirst) {
    const TestSupport::TempDir temp;
    const fs::path root = temp.Path() / "root";
    fs::create_directories(root / "sub/deeper");
    fs::create_directories(root / ".hidden.p190");
    fs::create_directories(temp.Path() / "elsewhere");
    for (const char* file : {"top.p190", "sub/mid.p190", "sub/deeper/low.p190", ".hidden.p190/inside.p190"})
        WriteFile((root / file).string(), "");
    WriteFile((temp.Path() / "elsewhere/far.p190").string(), "");
    fs::create_directory_symlink(root, root / "loop.p190");
    // The relative target ".." resolves from sub, so this link points back at root and would loop
    // if followed.
    fs::create_directory_symlink("..", root / "sub/up");
    fs::create_directory_symlink(temp.Path() / "elsewhere", root / "out");

    const auto records = Utils::GetFilesRecursive(root.string(), "*.P190");
    std::vector<std::string> paths;
    for (const auto& record : records)
        paths.push_back(fs::path(record.FullPath).lexically_relative(root).string());
    // The first three records are root's own matches, compared as a set because their order is not
    // fixed. Sub's matches come after them, mid before deeper/low, which shows a depth-first walk.
    // Nothing inside .hidden.p190, loop.p190 or out appears.
    const std::vector<std::string> rootEntries(paths.begin(), paths.begin() + 3);
    EXPECT_EQ(std::set<std::string>(rootEntries.begin(), rootEntries.end()),
              (std::set<std::string>{"top.p190", ".hidden.p190", "loop.p190"}));
    EXPECT_EQ(std::vector<std::string>(paths.begin() + 3, paths.end()),
              (std::vector<std::string>{"sub/mid.p190", "sub/deeper/low.p190"}));

    const auto names = ByName(records);
    // .hidden.p190 matches the mask itself, so it is listed as a folder entry even though it is
    // not entered.
    EXPECT_TRUE(names.at(".hidden.p190").IsDirectory);
    EXPECT_TRUE(names.at("loop.p190").IsDirectory);
}

TEST(RecursiveListing, AllMaskListsSubFoldersAsEntries) {
    const TestSupport::TempDir temp;
    fs::create_directories(temp.Path() / "a/b");
    WriteFile(temp.File("a/b/f"), "");
    // "*.*" also matches dotless names, so the folders a and a/b are listed, each before what lies
    // inside it.
    const auto records = Utils::GetFilesRecursive(temp.Path().string(), "*.*");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].FullPath, temp.File("a"));
    EXPECT_TRUE(records[0].IsDirectory);
    EXPECT_EQ(records[1].FullPath, temp.File("a/b"));
    EXPECT_EQ(records[2].FullPath, temp.File("a/b/f"));
    EXPECT_FALSE(records[2].IsDirectory);
}

TEST(FileRecord, DescribesFilesFoldersAndMissingPaths) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("run.p190"), "abc");
    const TDateTime stamp = TDateTime::Encode(2019, 12, 31, 23, 59, 59, 250);
    SetTime(temp.File("run.p190"), stamp);
    const Utils::FileAttr file = Utils::GetFileAttr(temp.File("run.p190"));
    EXPECT_EQ(file.FullPath, temp.File("run.p190"));
    EXPECT_EQ(file.Name, "run.p190");
    EXPECT_EQ(file.Extension, "p190");
    EXPECT_FALSE(file.IsDirectory);
    EXPECT_EQ(file.Size, 3);
    ExpectSameTime(file.LastWriteTime, stamp, "record");
    ExpectSameTime(Utils::GetFileTime(temp.File("run.p190")), stamp, "GetFileTime");

    const Utils::FileAttr folder = Utils::GetFileAttr(temp.Path().string());
    EXPECT_TRUE(folder.IsDirectory);
    EXPECT_EQ(folder.Size, 0);
    // Unlike the GetFiles record for a folder, GetFileAttr leaves a folder's time at the default
    // TDateTime.
    EXPECT_EQ(folder.LastWriteTime, TDateTime{});

    // A missing path still keeps its FullPath; every other field is zero or the default.
    const Utils::FileAttr missing = Utils::GetFileAttr(temp.File("none.txt"));
    EXPECT_EQ(missing.FullPath, temp.File("none.txt"));
    EXPECT_FALSE(missing.IsDirectory);
    EXPECT_EQ(missing.Size, 0);
    EXPECT_EQ(missing.LastWriteTime, TDateTime{});
}

TEST(FileSize, ReadsLargeFilesAndNeverBlocksOnSpecialFiles) {
    const TestSupport::TempDir temp;
    // 5,368,709,120 bytes, beyond any 32-bit size.
    constexpr std::int64_t FiveGB = std::int64_t{5} << 30;
    const std::string big = temp.File("big.p190");
    WriteFile(big, "");
    fs::resize_file(big, FiveGB); // sparse: takes no disk space
    EXPECT_EQ(Utils::GetFileSize(big), FiveGB);

    const std::string pipe = temp.File("pipe");
    // A FIFO with no writer: opening it to read would block, so GetFileSize must report 0 without
    // waiting on it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(Utils::GetFileSize(pipe), 0);
    EXPECT_EQ(Utils::GetFileSize(temp.Path().string()), 0);
    EXPECT_EQ(Utils::GetFileSize(temp.File("missing")), 0);
    EXPECT_EQ(Utils::GetFileSize(""), 0);
}

struct SizeCase {
    std::int64_t size;
    const char* text;
};

class FileSizeTextCases : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileSizeTextCases, UsesTheUnitOfTheSize) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::FormatFileSize(c.size), c.text) << c.size;
}

constexpr std::int64_t MiB = std::int64_t{1} << 20;
constexpr std::int64_t GiB = std::int64_t{1} << 30;

// KB and MB are truncated: 2047 gives 1 KB and MiB - 1 gives 1023 KB. Any positive size shows at
// least 1 KB, and a negative size shows 0 KB. GB is rounded to one decimal and a trailing ".0" is
// dropped: GiB + GiB/25 is 1.04 GB, so "1 GB"; GiB + GiB/20 + 1 is just over 1.05 GB, so "1.1 GB";
// INT64_MAX is 8589934591.99... GB, so "8589934592 GB".
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeTextCases,
    ::testing::Values(SizeCase{0, "0 KB"}, SizeCase{-5, "0 KB"}, SizeCase{1, "1 KB"}, SizeCase{1023, "1 KB"},
                      SizeCase{1024, "1 KB"}, SizeCase{2047, "1 KB"}, SizeCase{2048, "2 KB"},
                      SizeCase{MiB - 1, "1023 KB"}, SizeCase{MiB, "1 MB"}, SizeCase{GiB - 1, "1023 MB"},
                      SizeCase{GiB, "1 GB"}, SizeCase{GiB + GiB / 2, "1.5 GB"},
                      SizeCase{GiB + GiB / 25, "1 GB"}, SizeCase{GiB + GiB / 20 + 1, "1.1 GB"},
                      SizeCase{2 * GiB - 1, "2 GB"}, SizeCase{INT64_MAX, "8589934592 GB"}));

TEST(FileSizeText, UsesTheDecimalSeparatorOfTheLocale) {
    // The guard switches to a locale whose decimal separator is a comma, and the test stops if
    // none is installed.
    const TestSupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no locale with a comma decimal separator is installed";
    EXPECT_EQ(Utils::FormatFileSize(GiB + GiB / 2), "1,5 GB");
    // A whole number of GB shows no separator at all.
    EXPECT_EQ(Utils::FormatFileSize(3 * GiB), "3 GB");
}

// "Files only" means regular files: a named pipe, a socket or a device that happens to match a mask is no
// survey file, and opening the pipe would block the caller.
TEST(FilesOnlyListing, ListsRegularFilesAndNothingElse) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("a.p190"), "x");
    fs::create_symlink(temp.File("a.p190"), temp.File("link.p190"));
    fs::create_directory(temp.File("folder.p190"));
    const TestSupport::NamedPipe pipe(temp.File("pipe.p190"));
    // /dev/null is a character device, so this link gives a matching name that is neither a file
    // nor a folder.
    fs::create_symlink("/dev/null", temp.File("device.p190"));
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = temp.File("socket.p190");
    // sun_path needs room for the terminating zero, which address{} already supplies after the
    // copy.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Closing the socket leaves its file on disk for the listing to find.
    close(sock);

    const auto names = [&](bool filesOnly) {
        std::set<std::string> found;
        // The options are, in order: the masks, a flag left false, filesOnly, and an empty skip
        // callback.
        for (const auto& record : Utils::ListFiles(temp.Path().string(), {{"*.p190"}, false, filesOnly, {}}))
            found.insert(record.Name);
        return found;
    };
    // link.p190 stays because following it reaches a regular file; the link to /dev/null does not.
    EXPECT_EQ(names(true), (std::set<std::string>{"a.p190", "link.p190"}));
    EXPECT_EQ(names(false), (std::set<std::string>{"a.p190", "link.p190", "folder.p190", "pipe.p190",
                                                   "device.p190", "socket.p190"}));

    for (const std::string& path : {pipe.Path(), socketPath, temp.File("device.p190")}) {
        // Each open of a pipe, socket or device must fail, and must do so without hanging.
        EXPECT_TRUE(pipe.ReturnsPromptly([&] {
            EXPECT_EQ(Utils::OpenRegularFile(path), -1) << path;
            EXPECT_EQ(Utils::OpenFile(path, "rb"), nullptr) << path;
            EXPECT_EQ(Utils::OpenFile(path, "r+"), nullptr) << path;
        })) << path;
    }
    const int fd = Utils::OpenRegularFile(temp.File("link.p190"));
    ASSERT_GE(fd, 0);
    // The descriptor is close-on-exec and has no O_NONBLOCK left set.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    close(fd);
}

TEST(CFiles, ReadModeOpensOnlyExistingRegularFiles) {
    const TestSupport::TempDir temp;
    EXPECT_EQ(Utils::OpenFile(temp.File("missing"), "rb"), nullptr);
    // A failed read-mode open must not create the file.
    EXPECT_FALSE(fs::exists(temp.File("missing")));
    EXPECT_EQ(Utils::OpenFile(temp.Path().string(), "r"), nullptr);
    EXPECT_EQ(Utils::OpenFileChecked(temp.File("missing"), "r+"), nullptr);

    std::FILE* written = nullptr;
    {
        // With the umask at 0, the 644 seen below is the mode OpenFile asks for itself rather than
        // one reduced by the umask. The guard ends right after the open.
        const TestSupport::UmaskGuard open(0);
        written = Utils::OpenFile(temp.File("new.bin"), "wb");
    }
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(TestSupport::StatMode(temp.File("new.bin")), "644");
    EXPECT_TRUE(fcntl(fileno(written), F_GETFD) & FD_CLOEXEC);
    std::fputs("0123456789", written);
    Utils::CloseFile(written);
    // CloseFile sets the caller's pointer to null, and calling it again on null is expected to do
    // nothing.
    EXPECT_EQ(written, nullptr);
    Utils::CloseFile(written);

    std::FILE* read = Utils::OpenFileChecked(temp.File("new.bin"), "rb");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(std::fseek(read, 3, SEEK_SET), 0);
    // GetFileSizeOf reports the whole size while leaving the stream position at 3.
    EXPECT_EQ(Utils::GetFileSizeOf(read), 10);
    EXPECT_EQ(std::ftell(read), 3);
    EXPECT_EQ(std::fgetc(read), '3');
    Utils::CloseFile(read);
    // Appending keeps what is there; a truncating open empties the file.
    std::FILE* appended = Utils::OpenFile(temp.File("new.bin"), "ab");
    ASSERT_NE(appended, nullptr);
    std::fputs("ab", appended);
    Utils::CloseFile(appended);
    EXPECT_EQ(TestSupport::ReadFile(temp.File("new.bin")), "0123456789ab");
    std::FILE* truncated = Utils::OpenFile(temp.File("new.bin"), "w+b");
    ASSERT_NE(truncated, nullptr);
    Utils::CloseFile(truncated);
    EXPECT_EQ(TestSupport::ReadFile(temp.File("new.bin")), "");
    EXPECT_EQ(Utils::GetFileSizeOf(nullptr), 0);
}

} // namespace

namespace {

// FileExists is true only when the path, after following links, reaches a regular file. Folders,
// dangling links and an empty path are false.
TEST(FileExists, OnlyRegularFilesThroughLinks) {
    const TestSupport::TempDir dir;
    const std::string file = dir.File("a.p190");
    TestSupport::WriteFile(file, "x");
    std::filesystem::create_directory(dir.File("folder"));
    std::filesystem::create_symlink(file, dir.File("link"));
    std::filesystem::create_symlink(dir.File("gone"), dir.File("dangling"));
    const std::pair<std::string, bool> cases[] = {{file, true},
                                                  {dir.File("link"), true},
                                                  {dir.File("folder"), false},
                                                  {dir.File("missing"), false},
                                                  {dir.File("dangling"), false},
                                                  {"", false}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(Utils::FileExists(path), expected) << path;
}

} // namespace

namespace {

TEST(ListFiles, SeveralMasksFilesOnlyAndSkippedPathsNeverExamined) {
    const TestSupport::TempDir dir;
    for (const char* name : {"a.p190", "b.P111", "c.txt", "known.p190"})
        TestSupport::WriteFile(dir.File(name), "x");
    std::filesystem::create_directory(dir.File("folder.p190"));
    std::vector<std::string> asked;
    // Two masks with filesOnly set, and a skip callback that records every path it is offered and
    // skips known.p190.
    Utils::ListOptions options{{"*.p190", "*.p111"}, false, true, [&](const std::string& path) {
                                   asked.push_back(path);
                                   return path == dir.File("known.p190");
                               }};
    std::set<std::string> names;
    for (const auto& record : Utils::ListFiles(dir.Path().string(), options))
        names.insert(record.Name);
    // c.txt matches neither mask, folder.p190 is dropped by filesOnly and known.p190 by the
    // callback. b.P111 matches "*.p111" without regard to case.
    EXPECT_EQ(names, (std::set<std::string>{"a.p190", "b.P111"}));
    // The four paths offered are a.p190, b.P111, known.p190 and folder.p190. The callback sees the
    // folder even though filesOnly drops it.
    EXPECT_EQ(asked.size(), 4u) << "every matching entry, the folder too, is offered to skip once";
    options.masks.clear();
    // With no masks at all, nothing is listed.
    EXPECT_TRUE(Utils::ListFiles(dir.Path().string(), options).empty());
}

} // namespace
