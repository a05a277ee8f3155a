// A download without an announced size onto a nearly full disk: a small file system (tmpfs, mounted for the
// test, which needs root) with less room than the download's first few MiB would leave free.
#include "transfer/HttpSession.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/SmallFilesystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t Mib = 1 << 20;

// The disk is judged before the first byte, so the download's file never holds one: neither a disk too small
// for the first few MiB (which the bytes would fill) nor one with room for them but less free than must stay
// (which would be written to before anyone looked).
TEST(DownloadDiskSpace, AnAnswerWithoutASizeIsRefusedBeforeItsFirstByteOnANearlyFullDisk) {
    TestSupport::TempDir served;
    TestSupport::TempDir local;
    TestSupport::LocalHttpServer server(served.Path());
    const fs::path folder = local.Path() / "disk";
    TestSupport::SmallFilesystem disk(folder, 2 * Mib, ::getuid(), ::getgid());
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Error();
    const struct {
        const char* what;
        std::int64_t diskBytes;
        std::int64_t keepFree;
    } cases[] = {
        {"the first bytes would fill the disk", 2 * Mib, 1 * Mib},
        {"the first bytes fit but leave too little free", 8 * Mib, 6 * Mib},
    };
    const App::AbortSignal never;
    App::HttpSession session(never, App::HttpTimeouts{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(disk.Resize(static_cast<std::uint64_t>(c.diskBytes))) << disk.Error();
        const std::string target = (folder / "korvane-setup.tar.gz").string();
        // The file has no name while it comes: what it holds shows in the disk's free space.
        const std::uintmax_t freeBefore = fs::space(folder).available;
        std::uintmax_t mostWritten = 0;
        const App::HttpOutcome outcome =
            session.Download(server.Url("/_endless"), target,
                             [&](std::int64_t, std::int64_t) {
                                 std::error_code error;
                                 if (const std::uintmax_t free = fs::space(folder, error).available;
                                     !error && free < freeBefore)
                                     mostWritten = std::max(mostWritten, freeBefore - free);
                             },
                             {1024 * Mib, c.keepFree});
        EXPECT_EQ(outcome.code, CURLE_WRITE_ERROR);
        EXPECT_EQ(outcome.message, "Not enough free disk space: the download would leave less than " +
                                       std::to_string(c.keepFree / Mib) + " MiB free in " + folder.string());
        EXPECT_EQ(mostWritten, 0u);
        EXPECT_TRUE(TestSupport::FolderNames(folder).empty());
    }
}

} // namespace
