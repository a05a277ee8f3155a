// The HTTP session and the reachability probe against Python's http.server on 127.0.0.1.
#include "transfer/HttpSession.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using App::HttpOutcome;
using App::HttpSession;
using App::HttpTimeouts;
using TestSupport::LocalHttpServer;
using TestSupport::ReadFile;

constexpr std::int64_t LargeFile = 8 * 1024 * 1024;

// Short enough that a fault fails the test at once instead of hanging it.
constexpr HttpTimeouts Quick{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)};

class HttpSessionTest : public testing::Test {
protected:
    TestSupport::TempDir served;
    TestSupport::TempDir local;
    LocalHttpServer server{served.Path()};
    std::atomic<bool> abort{false};
    HttpSession session{abort, HttpTimeouts{}};

    std::string Serve(const std::string& name, std::int64_t size) {
        fs::create_directories(fs::path(served.File(name)).parent_path());
        TestSupport::WriteNoiseFile(served.File(name), size);
        return ReadFile(served.File(name));
    }
};

TEST_F(HttpSessionTest, ProbeIsReachableOnlyWhenTheServerAnswers200Or302) {
    Serve("index.html", 10);
    EXPECT_TRUE(App::IsWebServerReachable(server.Url("/index.html"), Quick));
    EXPECT_FALSE(App::IsWebServerReachable(server.Url("/missing"), Quick));
    // http.server answers a folder without its final "/" with 301, which is not 302.
    fs::create_directory(served.File("folder"));
    EXPECT_EQ(session.Head(server.Url("/folder")).status, 301);
    EXPECT_FALSE(App::IsWebServerReachable(server.Url("/folder"), Quick));
    EXPECT_FALSE(App::IsWebServerReachable("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/", Quick));
}

TEST(HttpProbe, ADeadPortOrAServerThatNeverAnswersIsNotReachableWithinTheTimeOuts) {
    const TestSupport::SilentListener silent;
    for (const int port : {TestSupport::DeadLoopbackPort(), silent.Port()}) {
        SCOPED_TRACE(port);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(App::IsWebServerReachable("http://127.0.0.1:" + std::to_string(port) + "/", Quick));
        // The bound is loose on purpose: what matters is that the probe ends, not how fast.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}

TEST_F(HttpSessionTest, GetReturnsTheBodyAndFailsOnAnErrorStatusOrAnOverlongBody) {
    const std::string content = Serve("media/a.inf", 5000);
    std::string body;
    HttpOutcome outcome = session.Get(server.Url("/media/a.inf"), 5000, body);
    EXPECT_TRUE(outcome.Ok()) << outcome.message;
    EXPECT_TRUE(body == content);

    outcome = session.Get(server.Url("/media/a.inf"), 4999, body);
    EXPECT_FALSE(outcome.Ok());
    EXPECT_EQ(outcome.message, "The answer is longer than 4999 bytes");
    EXPECT_TRUE(body.empty());

    outcome = session.Get(server.Url("/media/missing.inf"), 5000, body);
    EXPECT_FALSE(outcome.Ok());
    EXPECT_EQ(outcome.status, 404);
    EXPECT_EQ(outcome.ErrorCode(), 404);
    EXPECT_TRUE(body.empty());
}

TEST_F(HttpSessionTest, DownloadSavesTheBytesWithProgressAndReplacesAnOlderFile) {
    const std::string content = Serve("setup.tar.gz", LargeFile);
    const std::string target = local.File("setup.tar.gz");
    TestSupport::WriteFile(target, "an older download");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const HttpOutcome outcome = session.Download(
        server.Url("/setup.tar.gz"), target, [&](auto got, auto size) { progress.emplace_back(got, size); });
    ASSERT_TRUE(outcome.Ok()) << outcome.message;
    EXPECT_TRUE(ReadFile(target) == content);
    EXPECT_EQ(TestSupport::FolderNames(local.Path()), std::vector<std::string>{"setup.tar.gz"});
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(LargeFile, LargeFile));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(HttpSessionTest, AFailedOrAbortedDownloadLeavesNoFile) {
    Serve("setup.tar.gz", LargeFile);
    const std::string target = local.File("setup.tar.gz");

    HttpOutcome outcome = session.Download(server.Url("/missing.tar.gz"), target, {});
    EXPECT_EQ(outcome.code, CURLE_HTTP_RETURNED_ERROR);
    EXPECT_EQ(outcome.ErrorCode(), 404);
    EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());

    // A report that throws ends the download with its text; nothing escapes into libcurl.
    outcome = session.Download(server.Url("/setup.tar.gz"), target, [](auto got, auto) {
        if (got > 0)
            throw std::runtime_error("The window has gone");
    });
    EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(outcome.message, "The window has gone");
    EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());

    // The flag is set while the first bytes are reported, as a Cancel button pressed mid-way would.
    outcome = session.Download(server.Url("/setup.tar.gz"), target, [&](auto got, auto) {
        if (got > 0)
            abort = true;
    });
    EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(outcome.message, "Aborted");
    EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());
    // Once set, the flag ends every request at once.
    EXPECT_EQ(session.Head(server.Url("/setup.tar.gz")).code, CURLE_ABORTED_BY_CALLBACK);
}

TEST_F(HttpSessionTest, ADownloadIntoAFolderThatCannotBeWrittenSaysWhy) {
    Serve("setup.tar.gz", 100);
    TestSupport::WriteFile(local.File("not-a-folder"), "a file where the folder should be");
    const std::string target = local.File("not-a-folder/setup.tar.gz");
    const HttpOutcome outcome = session.Download(server.Url("/setup.tar.gz"), target, {});
    EXPECT_EQ(outcome.code, CURLE_WRITE_ERROR);
    EXPECT_EQ(outcome.message, "Cannot create the file " + target + ".part: Not a directory");
    EXPECT_EQ(TestSupport::FolderNames(local.Path()), std::vector<std::string>{"not-a-folder"});
}

} // namespace
