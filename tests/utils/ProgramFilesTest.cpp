#include "utils/ProgramFiles.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::WriteFile;

// Every other name of a program file is known as it, by a link or a hard link, and so is everything below its
// folders and below the sub-folders of a family (one per update version); a survey file beside them is not.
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
         .folderFamilies = {{dir.File("Downloads"), "Korvane "}}});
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
    for (const auto& c : cases) {
        EXPECT_EQ(own.Holds(c.path), c.held) << c.path;
        const int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        EXPECT_EQ(Utils::IsOpenedProgramFile(fd), c.held) << c.path;
        ::close(fd);
    }
}

// Only while a registration lives; overlapping ones each count.
TEST(ProgramFilesTest, ARegistrationHoldsItsPlacesWhileItLives) {
    const TestSupport::TempDir dir;
    WriteFile(dir.File("a.ini"), "a");
    WriteFile(dir.File("b.ini"), "b");
    EXPECT_TRUE(Utils::CurrentProgramFiles().Empty());
    {
        const Utils::ProgramFilesRegistration first(
            {.files = {dir.File("a.ini")}, .folders = {}, .folderFamilies = {}});
        {
            const Utils::ProgramFilesRegistration second(
                {.files = {dir.File("b.ini")}, .folders = {}, .folderFamilies = {}});
            EXPECT_TRUE(Utils::CurrentProgramFiles().Holds(dir.File("a.ini")));
            EXPECT_TRUE(Utils::CurrentProgramFiles().Holds(dir.File("b.ini")));
        }
        EXPECT_TRUE(Utils::CurrentProgramFiles().Holds(dir.File("a.ini")));
        EXPECT_FALSE(Utils::CurrentProgramFiles().Holds(dir.File("b.ini")));
    }
    EXPECT_FALSE(Utils::CurrentProgramFiles().Holds(dir.File("a.ini")));
}

} // namespace
