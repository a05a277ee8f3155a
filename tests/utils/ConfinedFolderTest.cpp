#include "utils/ConfinedFolder.h"

#include "utils/FileUtils.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::WriteFile;

class ConfinedFolderTest : public ::testing::Test {
protected:
    ConfinedFolderTest() {
        fs::create_directories(project + "/P1");
        WriteFile(project + "/P1/a.p190", "inside");
        WriteFile(secret, "outside");
        fs::create_symlink(secret, outLink);
        fs::create_symlink(project + "/P1/a.p190", inLink);
        fs::create_symlink(secret, picked);
    }

    // Whether both readers open the path, the descriptor and the stream alike.
    static bool Opens(const std::string& path) {
        const int fd = Utils::OpenRegularFile(path);
        std::FILE* file = Utils::OpenFile(path, "rb");
        const bool described = fd >= 0;
        const bool streamed = file != nullptr;
        EXPECT_EQ(described, streamed) << path;
        if (fd >= 0)
            close(fd);
        Utils::CloseFile(file);
        return described && streamed;
    }

    TestSupport::TempDir dir;
    std::string project = dir.File("survey");
    std::string secret = dir.File("id_rsa");
    std::string outLink = project + "/P1/line9.p190";
    std::string inLink = project + "/P1/b.p190";
    std::string picked = dir.File("picked.p190"); // named outside the project, as a file picked by hand
};

TEST_F(ConfinedFolderTest, ALinkOutOfTheFolderIsRefusedWhileTheFolderIsConfined) {
    std::optional<Utils::ConfinedFolder> confined(std::in_place, project);
    EXPECT_FALSE(Opens(outLink));
    EXPECT_EQ(Utils::OpenRegularFile(outLink), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(Opens(project + "/P1/a.p190"));
    EXPECT_TRUE(Opens(inLink));
    EXPECT_TRUE(Opens(picked));
    confined.reset();
    EXPECT_TRUE(Opens(outLink));
}

// The check is made on what was opened, not on what the path was when somebody looked at it.
TEST_F(ConfinedFolderTest, TheDescriptorDecidesNotThePathsEarlierState) {
    const Utils::ConfinedFolder confined(project);
    const std::string swapped = project + "/P1/c.p190";
    WriteFile(swapped, "checked");
    ASSERT_TRUE(Opens(swapped));
    fs::remove(swapped);
    fs::create_symlink(secret, swapped);
    EXPECT_FALSE(Opens(swapped));
    const int fd = ::open(swapped.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Utils::IsOpenedWithinConfinedFolders(fd, swapped));
    close(fd);
}

TEST_F(ConfinedFolderTest, OverlappingFoldersEachHold) {
    const std::string other = dir.File("other");
    fs::create_directories(other);
    fs::create_symlink(secret, other + "/x.txt");
    const Utils::ConfinedFolder first(project);
    {
        const Utils::ConfinedFolder second(other);
        EXPECT_FALSE(Opens(other + "/x.txt"));
        EXPECT_FALSE(Opens(outLink));
    }
    EXPECT_TRUE(Opens(other + "/x.txt"));
    EXPECT_FALSE(Opens(outLink));
    const Utils::ConfinedFolder nothing("");
    EXPECT_TRUE(Opens(picked));
}

} // namespace
