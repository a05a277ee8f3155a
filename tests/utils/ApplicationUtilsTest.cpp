#include "utils/ApplicationUtils.h"

#include "utils/PathUtils.h"
#include "utils/VersionInfo.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::FolderNames;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Run as a child from a copy of this test program (see RunFromACopy below): reports where it thinks it
// lives, keeps its versioned copy and reads its version, before any test starts.
constexpr const char* ChildReport = "KORVANE_APP_CHILD_REPORT";
constexpr const char* ChildReplacesItself = "KORVANE_APP_CHILD_REPLACE";

[[maybe_unused]] const bool childRun = [] {
    const char* report = std::getenv(ChildReport);
    if (!report)
        return false;
    if (std::getenv(ChildReplacesItself)) {
        // What an update does to a running program: a new file under the old name.
        const std::string self = Utils::GetApplicationFileName();
        fs::remove(self);
        WriteFile(self, "newer build");
    }
    std::string error;
    const bool kept = Utils::KeepVersionCopy(Utils::GetApplicationFolderPath() + "/Korvane", "1.11", error);
    std::ofstream(report) << Utils::GetApplicationFileName() << '\n'
                          << Utils::GetApplicationFolderPath() << '\n'
                          << Utils::GetApplicationName() << '\n'
                          << kept << '\n'
                          << error << '\n'
                          << Utils::VersionInfo().GetProductVersion() << '\n';
    std::_Exit(0);
}();

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n')
            lines.push_back(std::exchange(line, {}));
        else
            line += c;
    }
    return lines;
}

TEST(ApplicationCaption, NamesMakerProductSubtitleAndVersion) {
    EXPECT_EQ(Utils::GetApplicationCaption(""), "Brell - Korvane - 1.11");
    EXPECT_EQ(Utils::GetApplicationCaption("Log"), "Brell - Korvane Log - 1.11");
}

class RunFromACopy : public ::testing::TestWithParam<bool> {};

TEST_P(RunFromACopy, KeepsTheRunningImageBesideTheExecutable) {
    const bool replaced = GetParam();
    const TestSupport::TempDir temp;
    const fs::path folder = temp.Path() / "app";
    fs::create_directory(folder);
    const std::string program = (folder / "korvane").string();
    fs::copy_file("/proc/self/exe", program);
    const std::string report = temp.File("report.txt");
    const std::string command = std::string(ChildReport) + "='" + report + "' " +
                                (replaced ? std::string(ChildReplacesItself) + "=1 " : "") + "'" + program +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto lines = Lines(ReadFile(report));
    ASSERT_EQ(lines.size(), 6u) << ReadFile(report);
    EXPECT_EQ(lines[0], program);
    EXPECT_EQ(lines[1], folder.string());
    EXPECT_EQ(lines[2], "korvane");
    EXPECT_EQ(lines[3], "1") << lines[4];
    EXPECT_EQ(lines[5], "1.11.0.0");
    const std::string copy = (folder / "Korvane.1.11").string();
    EXPECT_EQ(ReadFile(copy), ReadFile("/proc/self/exe"));
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"Korvane.1.11", "korvane"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RunFromACopy, ::testing::Bool(), [](const auto& info) {
    return info.param ? "ReplacedWhileRunning" : "AsInstalled";
});

TEST(VersionCopy, IsMadeOnceAndNeverRefreshed) {
    const TestSupport::TempDir temp;
    const std::string base = temp.File("Korvane");
    std::string error;
    ASSERT_TRUE(Utils::KeepVersionCopy(base, "1.11", error)) << error;
    EXPECT_EQ(ReadFile(base + ".1.11"), ReadFile("/proc/self/exe"));

    WriteFile(base + ".1.11", "older build");
    EXPECT_TRUE(Utils::KeepVersionCopy(base, "1.11", error)) << error;
    EXPECT_EQ(ReadFile(base + ".1.11"), "older build");
    EXPECT_EQ(FolderNames(temp.Path()), (std::vector<std::string>{"Korvane.1.11"}));
}

TEST(VersionCopy, ExistingLinkCountsAsTheCopy) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("source"), "new");
    WriteFile(temp.File("kept"), "old");
    fs::create_symlink(temp.File("kept"), temp.File("target"));
    std::string error;
    EXPECT_TRUE(Utils::CopyFileIfMissing(temp.File("source"), temp.File("target"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(temp.File("target")));
    EXPECT_EQ(ReadFile(temp.File("kept")), "old");
}

TEST(VersionCopy, FailureIsReportedAndLeavesNothing) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("source"), "bytes");
    WriteFile(temp.File("plain"), "");
    fs::create_directory(temp.File("folder"));
    struct Case {
        std::string source;
        std::string target;
        std::string named; // the error text names the culprit
    };
    const std::vector<Case> cases{
        {temp.File("missing"), temp.File("copy"), temp.File("missing")},
        {temp.File("folder"), temp.File("copy"), temp.File("folder")},
        {temp.File("source"), temp.File("nofolder/copy"), temp.File("nofolder")},
        {temp.File("source"), temp.File("plain/copy"), temp.File("plain")},
        {temp.File("source"), "", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Utils::CopyFileIfMissing(c.source, c.target, error)) << c.source << " -> " << c.target;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(FolderNames(temp.Path()), (std::vector<std::string>{"folder", "plain", "source"})) << error;
    }
    std::string error;
    EXPECT_FALSE(Utils::KeepVersionCopy(temp.File("nofolder/Korvane"), "1.11", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
