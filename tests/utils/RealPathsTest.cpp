#include "utils/RealPaths.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::WriteFile;

// A project folder with a file of its own, and a secret beside it, outside.
class RealPathsTest : public ::testing::Test {
protected:
    RealPathsTest() {
        fs::create_directories(project + "/P1");
        fs::create_directories(project + "/Other");
        WriteFile(project + "/P1/a.p190", "inside");
        WriteFile(secret, "outside");
    }

    TestSupport::TempDir dir;
    std::string project = dir.File("survey");
    std::string secret = dir.File("id_rsa");
};

struct LinkCase {
    const char* name;
    const char* linkPath; // below the project folder
    const char* target;   // "$secret" for the file outside, else a path below the project folder
    bool leadsOut;
};

class LinkCases : public RealPathsTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkCases, OnlyALinkThatLeavesTheFolderLeadsOut) {
    const LinkCase& c = GetParam();
    const std::string link = project + "/" + c.linkPath;
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(std::string(c.target) == "$secret" ? secret : project + "/" + c.target, link);
    EXPECT_EQ(Utils::LeadsOutOfFolder(link, project), c.leadsOut);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkCases,
                         ::testing::Values(LinkCase{"ToAFileOutside", "Other/report.txt", "$secret", true},
                                           LinkCase{"ToAFileInside", "P1/b.p190", "P1/a.p190", false},
                                           LinkCase{"ToAFileInAnotherSubFolder", "Other/c.p190", "P1/a.p190",
                                                    false},
                                           LinkCase{"Dangling", "P1/gone.p190", "P1/nothing.p190", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealPathsTest, AFolderLinkedFromOutsideLeadsOutForEveryFileInIt) {
    const std::string elsewhere = dir.File("elsewhere");
    fs::create_directories(elsewhere);
    WriteFile(elsewhere + "/x.p190", "x");
    fs::create_directory_symlink(elsewhere, project + "/SPS");
    EXPECT_TRUE(Utils::LeadsOutOfFolder(project + "/SPS/x.p190", project));
}

// A project kept behind a link of its own is still one folder: its files do not lead out of it.
TEST_F(RealPathsTest, AProjectFolderThatIsItselfALinkHoldsItsFiles) {
    const std::string linkedProject = dir.File("linked-survey");
    fs::create_directory_symlink(project, linkedProject);
    EXPECT_FALSE(Utils::LeadsOutOfFolder(linkedProject + "/P1/a.p190", linkedProject));
    EXPECT_FALSE(Utils::LeadsOutOfFolder(linkedProject + "/../survey/P1/a.p190", linkedProject));
}

TEST_F(RealPathsTest, APathOutsideTheFolderByItsTextIsNotJudged) {
    const std::string link = dir.File("picked.p190");
    fs::create_symlink(secret, link);
    EXPECT_FALSE(Utils::LeadsOutOfFolder(link, project));
    EXPECT_FALSE(Utils::LeadsOutOfFolder(project + "/../id_rsa", project));
}

TEST_F(RealPathsTest, TheOpenedPathNamesTheFileALinkLedTo) {
    const std::string link = project + "/Other/report.txt";
    fs::create_symlink(secret, link);
    const int fd = open(link.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Utils::GetOpenedPath(fd), fs::canonical(secret).string());
    close(fd);
    EXPECT_EQ(Utils::GetRealPath(link), fs::canonical(secret).string());
    EXPECT_EQ(Utils::GetRealPath(project + "/P1/none"), "");
}

TEST(WithinFolder, ComparesWholeSegments) {
    EXPECT_TRUE(Utils::IsWithinFolder("/s/P1/a", "/s"));
    EXPECT_TRUE(Utils::IsWithinFolder("/s", "/s/"));
    EXPECT_FALSE(Utils::IsWithinFolder("/survey2/a", "/survey"));
    EXPECT_FALSE(Utils::IsWithinFolder("/s/../t/a", "/s"));
    EXPECT_FALSE(Utils::IsWithinFolder("/s/a", ""));
}

} // namespace
