#include "utils/ProgramFiles.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::WriteFile;

// Known as the program's by path and, once opened, by what is open; a file that cannot be opened by path
// only.
void ExpectHeld(const Utils::ProgramFiles& own, const std::string& path, bool held) {
    EXPECT_EQ(own.Holds(path), held) << path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    EXPECT_EQ(Utils::IsOpenedProgramFile(fd), held) << path;
    ::close(fd);
}

// A folder that last changed long ago, as the program's folders are between two checks.
void SetChangedLongAgo(const std::string& folder) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::minutes(10));
}

// Every other name of a program file is known as it, by a link or a hard link, and so is everything below its
// folders and below the update download folders (one per version); a survey file beside them is not.
TEST(ProgramFilesTest, EveryNameOfAProgramFileIsKnownAndNothingElse) {
    const TestSupport::TempDir dir;
    const std::string app = dir.File("app");
    fs::create_directories(app + "/Project/old");
    fs::create_directories(dir.File("Downloads/Korvane 1.12"));
    fs::create_directories(dir.File("Downloads/Other 2.0"));
    fs::create_directories(dir.File("survey"));
    for (const std::string& file :
         {app + "/korvane.ini", app + "/Project/P.kvnproj", app + "/Project/old/Q.kvnproj",
          dir.File("Downloads/Korvane 1.12/korvane-setup.tar.gz"),
          dir.File("Downloads/Other 2.0/setup.tar.gz"), dir.File("survey/report.txt")})
        WriteFile(file, "x");
    fs::create_symlink(app + "/korvane.ini", dir.File("survey/settings-link"));
    fs::create_hard_link(app + "/korvane.ini", dir.File("survey/settings-hard"));
    fs::create_hard_link(app + "/Project/P.kvnproj", dir.File("survey/project-hard"));
    fs::create_symlink(app + "/Project", dir.File("survey/projects"));
    const Utils::ProgramFilesRegistration registration(
        {.files = {app + "/korvane.ini", app + "/gone.db"},
         .folders = {app + "/Project"},
         .updateDownloads = {{dir.File("Downloads"), "Korvane"}}});
    const Utils::ProgramFiles own = Utils::CurrentProgramFiles();
    const struct {
        std::string path;
        bool held;
    } cases[] = {
        {app + "/korvane.ini", true},
        {dir.File("survey/settings-link"), true},
        {dir.File("survey/settings-hard"), true},
        {dir.File("survey/project-hard"), true},
        {dir.File("survey/projects/P.kvnproj"), true},
        {app + "/Project/old/Q.kvnproj", true},
        {dir.File("Downloads/Korvane 1.12/korvane-setup.tar.gz"), true},
        {dir.File("Downloads/Other 2.0/setup.tar.gz"), false},
        {dir.File("survey/report.txt"), false},
        {app + "/gone.db", false},
    };
    for (const auto& c : cases)
        ExpectHeld(own, c.path, c.held);
}

// Only the folders that the update download makes in the downloads folder, named after the product and a
// version as it names them, are the program's: a survey kept there under a name that begins alike is not,
// whether its files are reached by their own names or by hard links elsewhere.
TEST(ProgramFilesTest, OnlyTheFoldersTheUpdateDownloadMakesAreTheProgramsInTheDownloadsFolder) {
    const TestSupport::TempDir dir;
    const std::string downloads = dir.File("Downloads");
    fs::create_directories(dir.File("survey"));
    const struct {
        std::string path; // below the downloads folder
        bool held;
    } cases[] = {
        {"Korvane 1.12/korvane-1.12-setup.tar.gz", true},
        {"Korvane 1.05/korvane-1.05-setup.tar.gz", true},
        {"Korvane 2.00/docs/Korvane_Release.pdf", true},
        {"Korvane 10.123/setup.tar.gz", true},
        {"Korvane survey 2026/P2/L1001.p294", false},
        {"KORVANE backup/main_db.db", false},
        {"Korvane backup/notes.txt", false},
        {"KORVANE 1.12/setup.tar.gz", false},
        {"korvane 1.12/setup.tar.gz", false},
        {"Korvane 1.2/setup.tar.gz", false},
        {"Korvane 1.12.0/setup.tar.gz", false},
        {"Korvane 01.12/setup.tar.gz", false},
        {"Korvane 1.12 old/setup.tar.gz", false},
        {"Korvane  1.12/setup.tar.gz", false},
        {"Korvane1.12/setup.tar.gz", false},
        {"Korvane 2026/report.txt", false},
        {"Korvane -1.05/setup.tar.gz", false},
        {"report.txt", false},
    };
    std::vector<std::string> hardLinks;
    for (const auto& c : cases) {
        const std::string path = downloads + "/" + c.path;
        fs::create_directories(fs::path(path).parent_path());
        WriteFile(path, c.path);
        hardLinks.push_back(dir.File("survey/" + std::to_string(hardLinks.size())));
        fs::create_hard_link(path, hardLinks.back());
    }
    const Utils::ProgramFilesRegistration registration(
        {.files = {}, .folders = {}, .updateDownloads = {{downloads, "Korvane"}}});
    const Utils::ProgramFiles own = Utils::CurrentProgramFiles();
    for (size_t i = 0; i < std::size(cases); ++i) {
        ExpectHeld(own, downloads + "/" + cases[i].path, cases[i].held);
        ExpectHeld(own, hardLinks[i], cases[i].held);
    }
}

// What the folders held is not read again while they stay as they were, but a file put in them since, a new
// update download, and a new file where a link in them leads are known at the next check.
TEST(ProgramFilesTest, WhatChangedInTheFoldersSinceAnEarlierCheckIsKnown) {
    const TestSupport::TempDir dir;
    const std::string projects = dir.File("app/Project");
    const std::string downloads = dir.File("Downloads");
    fs::create_directories(projects);
    fs::create_directories(downloads);
    fs::create_directories(dir.File("survey"));
    fs::create_directories(dir.File("elsewhere"));
    WriteFile(projects + "/P.kvnproj", "P");
    WriteFile(dir.File("elsewhere/R.kvnproj"), "R");
    fs::create_symlink(dir.File("elsewhere/R.kvnproj"), projects + "/R.kvnproj");
    WriteFile(dir.File("survey/report.txt"), "survey report");
    SetChangedLongAgo(projects);
    SetChangedLongAgo(downloads);
    const Utils::ProgramFilesRegistration registration(
        {.files = {}, .folders = {projects}, .updateDownloads = {{downloads, "Korvane"}}});
    ExpectHeld(Utils::CurrentProgramFiles(), dir.File("elsewhere/R.kvnproj"), true);

    WriteFile(projects + "/Q.kvnproj", "Q");
    fs::create_hard_link(projects + "/Q.kvnproj", dir.File("survey/q.txt"));
    fs::create_directories(downloads + "/Korvane 1.13");
    WriteFile(downloads + "/Korvane 1.13/setup.tar.gz", "setup");
    fs::create_hard_link(downloads + "/Korvane 1.13/setup.tar.gz", dir.File("survey/setup.tar.gz"));
    // Saved as a project is saved: a new file renamed over the old one, which the link still names.
    WriteFile(dir.File("elsewhere/R.new"), "R saved");
    fs::rename(dir.File("elsewhere/R.new"), dir.File("elsewhere/R.kvnproj"));
    fs::create_hard_link(dir.File("elsewhere/R.kvnproj"), dir.File("survey/r.txt"));
    const Utils::ProgramFiles own = Utils::CurrentProgramFiles();
    for (const char* name : {"survey/q.txt", "survey/setup.tar.gz", "survey/r.txt"})
        ExpectHeld(own, dir.File(name), true);
    ExpectHeld(own, dir.File("survey/report.txt"), false);
}

// Where a link in the folders leads is looked up at every check, not kept with what the folders held: a
// target written after they were read is the program's, and so is the new target of a link on the way that
// was pointed elsewhere, while the file it led to before no longer is. None of it changes the folders.
TEST(ProgramFilesTest, ALinkInTheFoldersCountsByWhereItLeadsNow) {
    const TestSupport::TempDir dir;
    const std::string projects = dir.File("app/Project");
    fs::create_directories(projects);
    fs::create_directories(dir.File("survey/Other"));
    for (const char* store : {"store1", "store2"}) {
        fs::create_directories(dir.File(store));
        WriteFile(dir.File(store) + "/B.kvnproj", store);
    }
    fs::create_directory_symlink("store1", dir.File("alias"));
    fs::create_symlink("../../survey/Other/A.kvnproj", projects + "/A.kvnproj");
    fs::create_symlink("../../alias/B.kvnproj", projects + "/B.kvnproj");
    SetChangedLongAgo(projects);
    const Utils::ProgramFilesRegistration registration(
        {.files = {}, .folders = {projects}, .updateDownloads = {}});
    ExpectHeld(Utils::CurrentProgramFiles(), dir.File("store1/B.kvnproj"), true);
    ExpectHeld(Utils::CurrentProgramFiles(), dir.File("store2/B.kvnproj"), false);

    WriteFile(dir.File("survey/Other/A.kvnproj"), "pwd=secret");
    fs::remove(dir.File("alias"));
    fs::create_directory_symlink("store2", dir.File("alias"));
    fs::create_hard_link(dir.File("store2/B.kvnproj"), dir.File("survey/Other/b.txt"));
    fs::create_hard_link(dir.File("store1/B.kvnproj"), dir.File("survey/Other/old.txt"));
    const Utils::ProgramFiles own = Utils::CurrentProgramFiles();
    ExpectHeld(own, dir.File("survey/Other/A.kvnproj"), true);
    ExpectHeld(own, dir.File("survey/Other/b.txt"), true);
    ExpectHeld(own, dir.File("survey/Other/old.txt"), false);
    ExpectHeld(own, dir.File("store1/B.kvnproj"), false);
}

// Only while a registration lives; overlapping ones each count.
TEST(ProgramFilesTest, ARegistrationHoldsItsPlacesWhileItLives) {
    const TestSupport::TempDir dir;
    WriteFile(dir.File("a.ini"), "a");
    WriteFile(dir.File("b.ini"), "b");
    EXPECT_TRUE(Utils::CurrentProgramFiles().Empty());
    {
        const Utils::ProgramFilesRegistration first(
            {.files = {dir.File("a.ini")}, .folders = {}, .updateDownloads = {}});
        {
            const Utils::ProgramFilesRegistration second(
                {.files = {dir.File("b.ini")}, .folders = {}, .updateDownloads = {}});
            EXPECT_TRUE(Utils::CurrentProgramFiles().Holds(dir.File("a.ini")));
            EXPECT_TRUE(Utils::CurrentProgramFiles().Holds(dir.File("b.ini")));
        }
        EXPECT_TRUE(Utils::CurrentProgramFiles().Holds(dir.File("a.ini")));
        EXPECT_FALSE(Utils::CurrentProgramFiles().Holds(dir.File("b.ini")));
    }
    EXPECT_FALSE(Utils::CurrentProgramFiles().Holds(dir.File("a.ini")));
}

} // namespace
