#include "utils/PendingFile.h"

#include "tests/support/LivePendingFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/UmaskGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::FolderEntries;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

using TestSupport::UmaskGuard;

std::string OctalText(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
    return text;
}

TEST(PendingFile, CommitReplacesTheOldFileAsAWhole) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("data.p190");
    WriteFile(path, "old");
    const ino_t oldInode = StatOf(path).st_ino;
    const Utils::FileDescriptor reader(open(path.c_str(), O_RDONLY | O_CLOEXEC));

    Utils::PendingFile file(path);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write("new "));
    ASSERT_TRUE(file.Write("content"));
    // Until the commit the name keeps the old bytes; the new ones sit in a hidden file beside it.
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), temp.Path());
    const std::string hidden = fs::path(file.TemporaryPath()).filename().string();
    EXPECT_TRUE(hidden.starts_with(".data.p190.~korvane-") && hidden.ends_with(".tmp")) << hidden;
    EXPECT_TRUE(Utils::IsPendingFileName(hidden)) << hidden;

    ASSERT_TRUE(file.Commit());

    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadFile(path), "new content");
    EXPECT_NE(StatOf(path).st_ino, oldInode);
    // A reader of the old file still sees all of it: the file was replaced, not rewritten.
    char buffer[8] = {};
    EXPECT_EQ(pread(reader.Get(), buffer, sizeof buffer, 0), 3);
    EXPECT_EQ(std::string(buffer), "old");
    EXPECT_EQ(FolderEntries(temp.Path()), std::set<std::string>{"data.p190"});
}

// A library that writes the file by its name (minizip) gets the temporary name and an empty file.
TEST(PendingFile, FileWrittenByItsTemporaryNameIsCommitted) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("out.zip");

    Utils::PendingFile file(path);
    ASSERT_TRUE(file.CloseDescriptor());
    EXPECT_FALSE(file.Write("lost"));
    WriteFile(file.TemporaryPath(), "by name");
    ASSERT_TRUE(file.Commit());

    EXPECT_EQ(ReadFile(path), "by name");
    EXPECT_EQ(FolderEntries(temp.Path()), std::set<std::string>{"out.zip"});
}

TEST(PendingFile, AbandonedFileLeavesTheOldFileAndNoTemporaryFile) {
    enum class Ending { Discard, Destroy, DiscardThenCommit };
    for (const Ending ending : {Ending::Discard, Ending::Destroy, Ending::DiscardThenCommit}) {
        const TestSupport::TempDir temp;
        const std::string path = temp.File("a.txt");
        WriteFile(path, "old");
        {
            Utils::PendingFile file(path);
            ASSERT_TRUE(file.Write("half a fi"));
            if (ending != Ending::Destroy) {
                file.Discard();
                EXPECT_FALSE(file.IsOpen());
            }
            if (ending == Ending::DiscardThenCommit) {
                EXPECT_FALSE(file.Commit());
            }
        }
        EXPECT_EQ(ReadFile(path), "old") << static_cast<int>(ending);
        EXPECT_EQ(FolderEntries(temp.Path()), std::set<std::string>{"a.txt"}) << static_cast<int>(ending);
    }
}

TEST(PendingFile, NameThatCannotBeCreatedFailsCleanly) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("plain"), "");
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {temp.File("missing/a.txt"), ENOENT},
        {temp.File("plain/a.txt"), ENOTDIR},
        {temp.File("folder/"), EISDIR},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        errno = 0;
        Utils::PendingFile file(c.path);
        EXPECT_EQ(errno, c.error) << c.path;
        EXPECT_FALSE(file.IsOpen()) << c.path;
        EXPECT_FALSE(file.Write("x")) << c.path;
        EXPECT_FALSE(file.Commit()) << c.path;
    }
    EXPECT_EQ(FolderEntries(temp.Path()), std::set<std::string>{"plain"});
}

// The rename fails: the temporary file goes and errno still tells why.
TEST(PendingFile, FailedCommitRemovesTheTemporaryFile) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("taken");
    fs::create_directory(path);
    WriteFile(path + "/inside", "kept");

    Utils::PendingFile file(path);
    ASSERT_TRUE(file.Write("data"));
    EXPECT_FALSE(file.Commit());

    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(FolderEntries(temp.Path()), std::set<std::string>{"taken"});
    EXPECT_EQ(ReadFile(path + "/inside"), "kept");
}

// Under umask 022: a new file gets its mode less the umask, a replaced file passes its mode on when asked,
// and SetMode is exact.
TEST(PendingFile, ModeRule) {
    struct Case {
        const char* what;
        Utils::PendingFileOptions options;
        std::optional<mode_t> replacedMode;
        std::optional<mode_t> setMode;
        mode_t expected;
    };
    const Case cases[] = {
        {"default", {}, std::nullopt, std::nullopt, 0644},
        {"replacing without keeping", {}, 0600, std::nullopt, 0644},
        {"new owner-only", {.newFileMode = 0600}, std::nullopt, std::nullopt, 0600},
        {"kept from the replaced file",
         {.newFileMode = 0600, .keepReplacedMode = true},
         0640,
         std::nullopt,
         0640},
        // Nothing the program writes is writable by group or others, whatever it replaces.
        {"kept but for group and world write",
         {.newFileMode = 0600, .keepReplacedMode = true},
         0666,
         std::nullopt,
         0644},
        {"nothing to keep",
         {.newFileMode = 0600, .keepReplacedMode = true},
         std::nullopt,
         std::nullopt,
         0600},
        {"exact despite the umask", {.newFileMode = 0600}, std::nullopt, 0707, 0705},
    };
    for (const mode_t umaskValue : {mode_t{022}, mode_t{0}}) {
        for (const Case& c : cases) {
            const UmaskGuard mask(umaskValue);
            const TestSupport::TempDir temp;
            const std::string path = temp.File("f");
            if (c.replacedMode) {
                WriteFile(path, "old");
                ASSERT_EQ(chmod(path.c_str(), *c.replacedMode), 0);
            }
            Utils::PendingFile file(path, c.options);
            ASSERT_TRUE(file.Write("new")) << c.what;
            if (c.setMode) {
                ASSERT_TRUE(file.SetMode(*c.setMode)) << c.what;
            }
            ASSERT_TRUE(file.Commit()) << c.what;
            EXPECT_EQ(TestSupport::StatMode(path), OctalText(c.expected))
                << c.what << " umask " << umaskValue;
        }
    }
}

// The full temporary name adds 23 bytes to the name; a name with less room than that gets the short one,
// which is recognised as well.
TEST(PendingFile, NameNearTheLengthLimitIsWrittenThroughAShortTemporaryName) {
    const TestSupport::TempDir temp;
    const long limit = pathconf(temp.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 30);
    for (const long length : {limit - 23, limit - 22, limit - 7, limit}) {
        const std::string name = std::string(static_cast<size_t>(length) - 5, 'n') + ".p190";
        const std::string path = temp.File(name);
        Utils::PendingFile file(path);
        ASSERT_TRUE(file.IsOpen()) << length << ": " << std::strerror(errno);
        const std::string hidden = fs::path(file.TemporaryPath()).filename().string();
        EXPECT_EQ(hidden.starts_with("." + name), length <= limit - 23) << hidden;
        EXPECT_TRUE(Utils::IsPendingFileName(hidden)) << hidden;
        ASSERT_TRUE(file.Write("whole"));
        ASSERT_TRUE(file.Commit()) << length;
        EXPECT_EQ(ReadFile(path), "whole");
        EXPECT_EQ(FolderEntries(temp.Path()), std::set<std::string>{name});
        fs::remove(path);
    }
}

// What a killed writer leaves is removed; names that only look alike, folders and links stay.
TEST(PendingFile, AbandonedTemporaryFilesAreRemovedAndNothingElse) {
    const TestSupport::TempDir temp;
    std::string abandoned;
    std::string abandonedShort;
    {
        Utils::PendingFile full(temp.File("L01.p190.zip"));
        Utils::PendingFile kept(temp.File(std::string(250, 'y')));
        abandoned = full.TemporaryPath();
        abandonedShort = kept.TemporaryPath();
        ASSERT_TRUE(full.Write("half"));
        // As after a kill: the files stay, their objects never clean up.
        fs::copy_file(abandoned, abandoned + ".copy");
        fs::copy_file(abandonedShort, abandonedShort + ".copy");
    }
    fs::rename(abandoned + ".copy", abandoned);
    fs::rename(abandonedShort + ".copy", abandonedShort);
    const std::vector<std::string> lookAlikes = {
        ".L01.p190.abcdefgh.tmp",          // the shape of another program's temporary file
        ".L01.p190.~korvane-ABCDEFGH.tmp", // not our symbols
        ".L01.p190.~korvane-abcdefg.tmp",  // one short
        "L01.p190.~korvane-abcdefgh.tmp",  // not hidden
        ".L01.p190.~korvane-abcdefgh.txt", "..~korvane-abcdefgh.tmp",
    };
    for (const std::string& name : lookAlikes)
        WriteFile(temp.File(name), "user's");
    fs::create_directory(temp.File(".d.~korvane-abcdefgh.tmp"));
    WriteFile(temp.File("target"), "user's");
    fs::create_symlink(temp.File("target"), temp.File(".t.~korvane-abcdefgh.tmp"));
    fs::create_directory(temp.File("sub"));
    WriteFile(temp.File("sub/.x.~korvane-abcdefgh.tmp"), "not this folder");

    std::vector<std::string> removed = Utils::RemoveAbandonedPendingFiles(temp.Path().string());

    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = {abandoned, abandonedShort};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    std::set<std::string> left(lookAlikes.begin(), lookAlikes.end());
    left.insert({".d.~korvane-abcdefgh.tmp", "target", ".t.~korvane-abcdefgh.tmp", "sub"});
    EXPECT_EQ(FolderEntries(temp.Path()), left);
    EXPECT_EQ(ReadFile(temp.File("target")), "user's");
    EXPECT_TRUE(Utils::RemoveAbandonedPendingFiles(temp.File("missing")).empty());
}

// What a run reads and writes is no leftover whatever it is named: each kept file stays under every name it
// has, also when it is kept by a link to it.
TEST(PendingFile, AKeptFileStaysUnderEveryNameItHas) {
    const TestSupport::TempDir temp;
    const std::vector<std::string> names = {".in.~korvane-abcdefgh.tmp", ".in-again.~korvane-abcdefgh.tmp",
                                            ".out.~korvane-abcdefgh.tmp", ".notes.~korvane-zzzzzzzz.tmp"};
    WriteFile(temp.File(names[0]), "input");
    fs::create_hard_link(temp.File(names[0]), temp.File(names[1]));
    WriteFile(temp.File(names[2]), "older output");
    WriteFile(temp.File(names[3]), "notes");
    fs::create_directory(temp.File("sub"));
    fs::create_symlink(temp.File(names[2]), temp.File("sub/output"));

    const std::vector<std::string> removed = Utils::RemoveAbandonedPendingFiles(
        temp.Path().string(), {temp.File(names[0]), temp.File("sub/output")});

    EXPECT_EQ(removed, std::vector<std::string>{temp.File(names[3])});
    EXPECT_EQ(FolderEntries(temp.Path()), (std::set<std::string>{names[0], names[1], names[2], "sub"}));
    EXPECT_EQ(ReadFile(temp.File(names[0])), "input");
    EXPECT_EQ(ReadFile(temp.File(names[2])), "older output");
}

std::set<std::string> PendingNames(const TestSupport::TempDir& temp) {
    std::set<std::string> names;
    for (const std::string& name : FolderEntries(temp.Path()))
        if (Utils::IsPendingFileName(name))
            names.insert(name);
    return names;
}

// A temporary file is told from an abandoned one by the lock its writer holds until it commits or discards,
// which the system releases when the writer's process ends, however it ends. So a clean-up leaves alone
// another process's file that is being written, and this process's own, while its descriptor is open,
// closed for a library that writes it by name, or synced before the rename; it removes the file of a writer
// that was killed.
TEST(PendingFile, ACleanUpRemovesOnlyTheFilesOfWritersThatAreGone) {
    const TestSupport::TempDir temp;
    TestSupport::LivePendingFile other(temp.File("other.p190"), "half");
    ASSERT_TRUE(other.Writing());
    Utils::PendingFile live(temp.File("live.p190"));
    ASSERT_TRUE(live.Write("whole"));
    Utils::PendingFile byName(temp.File("zip.p190"));
    ASSERT_TRUE(byName.CloseDescriptor());
    Utils::PendingFile synced(temp.File("synced.p190"));
    ASSERT_TRUE(synced.Write("whole"));
    ASSERT_TRUE(synced.Sync());
    const std::set<std::string> pending = PendingNames(temp);
    ASSERT_EQ(pending.size(), 4u);

    EXPECT_TRUE(Utils::RemoveAbandonedPendingFiles(temp.Path().string()).empty());
    EXPECT_EQ(PendingNames(temp), pending);

    other.Kill();
    const std::vector<std::string> removed = Utils::RemoveAbandonedPendingFiles(temp.Path().string());
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(removed[0].starts_with(temp.File(".other.p190.~korvane-"))) << removed[0];
    EXPECT_TRUE(live.Commit());
    EXPECT_TRUE(synced.Commit());
    byName.Discard();
    EXPECT_EQ(FolderEntries(temp.Path()), (std::set<std::string>{"live.p190", "synced.p190"}));
    EXPECT_EQ(ReadFile(temp.File("live.p190")), "whole");
}

TEST(PendingFile, ReplacedFileKeepsItsOwnerWhenRootReplacesIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file away";
    const TestSupport::TempDir temp;
    const std::string path = temp.File("shared.ini");
    WriteFile(path, "old");
    constexpr uid_t OtherUser = 65534;
    ASSERT_EQ(chown(path.c_str(), OtherUser, OtherUser), 0);

    Utils::PendingFile file(path, {.keepReplacedMode = true});
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit());

    EXPECT_EQ(StatOf(path).st_uid, OtherUser);
    EXPECT_EQ(StatOf(path).st_gid, OtherUser);
}

} // namespace
