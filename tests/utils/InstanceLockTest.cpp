#include "utils/InstanceLock.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using Utils::InstanceLock;

std::string AlreadyRunning(const std::string& folder) {
    return "Korvane is already running from the folder:\n\n" + folder +
           "\n\nOnly one Korvane can use an application folder at a time.";
}

// A second process on the folder is refused, whatever the first does; once the first is killed the folder is
// free again, with no stale lock to clear.
TEST(InstanceLockTest, SecondProcessIsRefusedUntilTheFirstEnds) {
    TestSupport::TempDir dir;
    const std::string folder = dir.Path().string();
    TestSupport::ChildProcess first([&](const std::function<void()>& started) {
        const InstanceLock lock(folder);
        if (!lock.IsHeld())
            return 1;
        started();
        pause();
        return 0;
    });
    ASSERT_TRUE(first.WaitForSignal(std::chrono::seconds(10)));
    {
        const InstanceLock second(folder);
        EXPECT_FALSE(second.IsHeld());
        EXPECT_EQ(second.GetMessage(), AlreadyRunning(folder));
    }
    TestSupport::TempDir other;
    EXPECT_TRUE(InstanceLock(other.Path().string()).IsHeld());

    first.Kill();
    const InstanceLock after(folder);
    EXPECT_TRUE(after.IsHeld());
    EXPECT_EQ(after.GetMessage(), "");
}

TEST(InstanceLockTest, OneProcessHoldsItOnceAndGivesItBackWhenDone) {
    TestSupport::TempDir dir;
    const std::string folder = dir.Path().string();
    {
        const InstanceLock first(folder);
        ASSERT_TRUE(first.IsHeld());
        EXPECT_FALSE(InstanceLock(folder).IsHeld());
    }
    EXPECT_TRUE(InstanceLock(folder).IsHeld());
}

// A program that Korvane started (a viewer, a browser) and that outlives it does not keep the folder locked.
TEST(InstanceLockTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    TestSupport::TempDir dir;
    const std::string folder = dir.Path().string();
    TestSupport::ChildProcess holder([&](const std::function<void()>& started) {
        setpgid(0, 0); // the test ends the started program with the holder's group
        const InstanceLock lock(folder);
        // The pipe closes in the started program when it execs: then it holds only what exec keeps.
        int execed[2];
        if (pipe2(execed, O_CLOEXEC) != 0)
            return 1;
        if (fork() == 0) {
            execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(execed[1]);
        char ignored = 0;
        (void)!read(execed[0], &ignored, 1);
        started();
        pause();
        return 0;
    });
    ASSERT_TRUE(holder.WaitForSignal(std::chrono::seconds(10)));
    EXPECT_FALSE(InstanceLock(folder).IsHeld());
    const pid_t group = holder.Pid();
    holder.Kill();
    EXPECT_TRUE(InstanceLock(folder).IsHeld());
    kill(-group, SIGKILL);
}

TEST(InstanceLockTest, FolderThatCannotHoldTheLockFileIsReported) {
    TestSupport::TempDir dir;
    const std::string missing = dir.File("missing");
    const InstanceLock lock(missing);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(lock.GetMessage(),
              "Unable to lock the application folder " + missing + ": No such file or directory");
}

// A link planted at the lock file's name is neither followed nor replaced: its target, or the missing file it
// points to, stays as it was.
TEST(InstanceLockTest, ALinkAtTheLockFilesNameIsRefusedAndLeftAlone) {
    TestSupport::TempDir dir;
    const std::string folder = dir.Path().string();
    const std::string target = dir.File("precious.txt");
    TestSupport::WriteFile(target, "keep");
    const std::string lockPath = dir.File(InstanceLock::FileName);
    for (const std::string& pointsTo : {target, dir.File("made-through-link")}) {
        std::filesystem::remove(lockPath);
        std::filesystem::create_symlink(pointsTo, lockPath);
        const InstanceLock lock(folder);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(lock.GetMessage(), "Unable to lock the application folder " + folder +
                                         ": korvane.lock is a symbolic link, which is never followed");
        EXPECT_TRUE(std::filesystem::is_symlink(lockPath));
    }
    EXPECT_EQ(TestSupport::ReadFile(target), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.File("made-through-link")));
}

} // namespace
