#include "utils/FolderUtils.h"

#include "tests/support/TempDir.h"
#include "tests/support/UmaskGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using TestSupport::StatMode;
using TestSupport::TempDir;
using TestSupport::UmaskGuard;

// Whatever the umask, no folder the program makes lets group or others put files into it.
TEST(FolderUtilsTest, NewFoldersAreNeverWritableByOthers) {
    const TempDir dir;
    const UmaskGuard open(0);
    ASSERT_TRUE(Utils::MakeFolder(dir.File("a/b/c/"), 0777));
    EXPECT_EQ(StatMode(dir.File("a")), "755");
    EXPECT_EQ(StatMode(dir.File("a/b/c")), "755");
    ASSERT_TRUE(Utils::EnsurePrivateFolder(dir.File("a/Project")));
    EXPECT_EQ(StatMode(dir.File("a/Project")), "700");
    // An existing folder of the user's that others can reach is closed.
    ASSERT_EQ(chmod(dir.File("a/Project").c_str(), 0777), 0);
    ASSERT_TRUE(Utils::EnsurePrivateFolder(dir.File("a/Project")));
    EXPECT_EQ(StatMode(dir.File("a/Project")), "700");
    EXPECT_FALSE(Utils::MakeFolder("", 0755));
}

// Folders below a base are made one step at a time, never through a link planted at a step: with the link
// pointing outside, nothing appears there.
TEST(FolderUtilsTest, FoldersWithinABaseAreNeverMadeThroughALink) {
    const TempDir dir;
    const std::string base = dir.File("zips");
    const std::string outside = dir.File("outside");
    fs::create_directories(base);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, base + "/link");
    TestSupport::WriteFile(base + "/file", "x");
    const struct {
        std::string folder;
        bool made;
        std::string error;
    } cases[] = {
        {base, true, ""},
        {base + "/sub/deeper", true, ""},
        {base + "/link", false,
         "Cannot use the folder " + base + "/link: it is a symbolic link or not a folder"},
        {base + "/link/x", false,
         "Cannot use the folder " + base + "/link: it is a symbolic link or not a folder"},
        {base + "/file/x", false,
         "Cannot use the folder " + base + "/file: it is a symbolic link or not a folder"},
        {base + "/sub/../../outside/x", false,
         "The folder " + base + "/sub/../../outside/x is not inside " + base},
        {outside + "/x", false, "The folder " + outside + "/x is not inside " + base},
    };
    const UmaskGuard open(0);
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Utils::MakeFolderWithin(base, c.folder, error), c.made) << c.folder;
        EXPECT_EQ(error, c.error) << c.folder;
    }
    EXPECT_EQ(StatMode(base + "/sub/deeper"), "755");
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(base + "/link"));
}

} // namespace
