// The HTTP session and the reachability probe against Python's http.server on 127.0.0.1.
#include "transfer/HttpSession.h"

#include "tests/support/FullBacklogListener.h"
#include "tests/support/HangingServer.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using App::DownloadLimits;
using App::HttpOutcome;
using App::HttpSession;
using App::HttpTimeouts;
using TestSupport::LocalHttpServer;
using TestSupport::ReadFile;

// 8 * 1024 * 1024 = 8388608 bytes; the download tests expect the last progress report to be
// exactly (LargeFile, LargeFile).
constexpr std::int64_t LargeFile = 8 * 1024 * 1024;

// Looks at the condition until it holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    // The deadline is fixed once before the loop. The condition is checked before any sleep, so a
    // condition that already holds returns true at once.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The deadline is checked only after a false condition. A condition that turns true at the
        // last moment still wins. With a 30 s timeout and 10 ms pauses, the condition is polled
        // about 3000 times.
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The pause keeps the loop from spinning while the other thread (the request under test)
        // makes progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Short enough that a fault fails the test at once instead of hanging it.
constexpr HttpTimeouts Quick{std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)};

// Members are built in declaration order. The served folder exists before the server that serves
// it, and abort exists before the session it is given to. They are destroyed in reverse, so the
// session goes first.
class HttpSessionTest : public testing::Test {
protected:
    TestSupport::TempDir served;
    TestSupport::TempDir local;
    LocalHttpServer server{served.Path()};
    App::AbortSignal abort;
    // Default time-outs. Tests that need short or long ones pass Quick to the probe or build their
    // own session.
    HttpSession session{abort, HttpTimeouts{}};

    // Writes size bytes of noise under name in the served folder and returns those bytes, so a
    // test can compare what it fetched with them.
    std::string Serve(const std::string& name, std::int64_t size) {
        // Needed for names with folders such as "media/a.inf". create_directories does nothing
        // when the folder already exists.
        fs::create_directories(fs::path(served.File(name)).parent_path());
        TestSupport::WriteNoiseFile(served.File(name), size);
        return ReadFile(served.File(name));
    }
};

TEST_F(HttpSessionTest, ProbeIsReachableOnlyWhenTheServerAnswers200Or302) {
    Serve("index.html", 10);
    // The file exists, so http.server answers 200.
    EXPECT_TRUE(App::IsWebServerReachable(server.Url("/index.html"), Quick));
    // A missing file gets 404, which the probe does not count as reachable.
    EXPECT_FALSE(App::IsWebServerReachable(server.Url("/missing"), Quick));
    // http.server answers a folder without its final "/" with 301, which is not 302.
    fs::create_directory(served.File("folder"));
    // Head confirms the server really answers 301 here. The false result that follows then comes
    // from the status and not from a failed connection.
    EXPECT_EQ(session.Head(server.Url("/folder")).status, 301);
    EXPECT_FALSE(App::IsWebServerReachable(server.Url("/folder"), Quick));
    // The same port, which speaks http, is given with an ftp scheme; the probe must still answer
    // false.
    EXPECT_FALSE(App::IsWebServerReachable("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/", Quick));
}

TEST(HttpProbe, ADeadPortOrAServerThatNeverAnswersIsNotReachableWithinTheTimeOuts) {
    // Two ports are tried: DeadLoopbackPort and the port SilentListener holds. Both must give
    // false.
    const TestSupport::SilentListener silent;
    for (const int port : {TestSupport::DeadLoopbackPort(), silent.Port()}) {
        SCOPED_TRACE(port);
        // Each port is timed on its own. Quick allows 2 s per phase, and the 10 s bound leaves
        // room above that.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(App::IsWebServerReachable("http://127.0.0.1:" + std::to_string(port) + "/", Quick));
        // The bound is loose on purpose: what matters is that the probe ends, not how fast.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
}

TEST_F(HttpSessionTest, GetReturnsTheBodyAndFailsOnAnErrorStatusOrAnOverlongBody) {
    const std::string content = Serve("media/a.inf", 5000);
    std::string body;
    // The limit equals the file size (5000), so a body of exactly the limit is accepted.
    HttpOutcome outcome = session.Get(server.Url("/media/a.inf"), 5000, body);
    EXPECT_TRUE(outcome.Ok()) << outcome.message;
    EXPECT_TRUE(body == content);

    // One byte below the size fails, with the limit in the message. body is left empty even though
    // it held the whole file from the call before.
    outcome = session.Get(server.Url("/media/a.inf"), 4999, body);
    EXPECT_FALSE(outcome.Ok());
    EXPECT_EQ(outcome.message, "The answer is longer than 4999 bytes");
    EXPECT_TRUE(body.empty());

    // For a 404, both status and ErrorCode give 404, and body stays empty.
    outcome = session.Get(server.Url("/media/missing.inf"), 5000, body);
    EXPECT_FALSE(outcome.Ok());
    EXPECT_EQ(outcome.status, 404);
    EXPECT_EQ(outcome.ErrorCode(), 404);
    EXPECT_TRUE(body.empty());
}

TEST_F(HttpSessionTest, DownloadSavesTheBytesWithProgressAndReplacesAnOlderFile) {
    const std::string content = Serve("setup.tar.gz", LargeFile);
    const std::string target = local.File("setup.tar.gz");
    // A file already at the target must end up replaced by the downloaded bytes.
    TestSupport::WriteFile(target, "an older download");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const HttpOutcome outcome = session.Download(
        server.Url("/setup.tar.gz"), target, [&](auto got, auto size) { progress.emplace_back(got, size); });
    ASSERT_TRUE(outcome.Ok()) << outcome.message;
    EXPECT_TRUE(ReadFile(target) == content);
    // Only the target is left in the folder, with nothing else beside it.
    EXPECT_EQ(TestSupport::FolderNames(local.Path()), std::vector<std::string>{"setup.tar.gz"});
    ASSERT_FALSE(progress.empty());
    // The last report is 8388608 of 8388608.
    EXPECT_EQ(progress.back(), std::make_pair(LargeFile, LargeFile));
    // Pairs sort by got first, so reports never go back in bytes received.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(HttpSessionTest, AFailedOrAbortedDownloadLeavesNoFile) {
    Serve("setup.tar.gz", LargeFile);
    const std::string target = local.File("setup.tar.gz");

    // An empty progress callback is allowed.
    HttpOutcome outcome = session.Download(server.Url("/missing.tar.gz"), target, {});
    // A 404 shows as CURLE_HTTP_RETURNED_ERROR in code, while ErrorCode still gives the status.
    EXPECT_EQ(outcome.code, CURLE_HTTP_RETURNED_ERROR);
    EXPECT_EQ(outcome.ErrorCode(), 404);
    EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());

    // A report that throws ends the download with its text; nothing escapes into libcurl.
    outcome = session.Download(server.Url("/setup.tar.gz"), target, [](auto got, auto) {
        // The throw comes only once bytes have arrived, so the download is stopped while its file
        // is already being written.
        if (got > 0)
            throw std::runtime_error("The window has gone");
    });
    // The exception becomes CURLE_ABORTED_BY_CALLBACK, and its what() text becomes the message.
    EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(outcome.message, "The window has gone");
    EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());

    // The signal is raised while the first bytes are reported, as a Cancel button pressed mid-way would.
    outcome = session.Download(server.Url("/setup.tar.gz"), target, [&](auto got, auto) {
        // The signal is raised on the session's own thread, from inside the progress report.
        if (got > 0)
            abort.Raise();
    });
    // An abort by the signal carries the fixed message "Aborted", unlike the thrown text above.
    EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(outcome.message, "Aborted");
    EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());
    // Once raised, the signal ends every request at once.
    EXPECT_EQ(session.Head(server.Url("/setup.tar.gz")).code, CURLE_ABORTED_BY_CALLBACK);
}

// A file where the folder should be, and a link planted at the folder's name: nothing is written, and
// nothing through the link.
TEST_F(HttpSessionTest, ADownloadIntoAFolderThatCannotBeWrittenOrIsALinkSaysWhy) {
    Serve("setup.tar.gz", 100);
    // A regular file takes the name the first case uses as a folder.
    TestSupport::WriteFile(local.File("not-a-folder"), "a file where the folder should be");
    TestSupport::TempDir elsewhere;
    // "linked" is a directory link to a separate temporary folder.
    fs::create_directory_symlink(elsewhere.Path(), local.File("linked"));
    const struct {
        std::string target;
        std::string message;
    } cases[] = {
        {local.File("not-a-folder/setup.tar.gz"),
         "Cannot create the file " + local.File("not-a-folder/setup.tar.gz") + ": Not a directory"},
        {local.File("linked/setup.tar.gz"), "Cannot create the file " + local.File("linked/setup.tar.gz") +
                                                ": " + local.File("linked") +
                                                " is a symbolic link, which is never followed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Both cases fail with CURLE_WRITE_ERROR, and each message names the target and the cause.
        const HttpOutcome outcome = session.Download(server.Url("/setup.tar.gz"), c.target, {});
        EXPECT_EQ(outcome.code, CURLE_WRITE_ERROR);
        EXPECT_EQ(outcome.message, c.message);
    }
    // Only the two entries the test made remain.
    EXPECT_EQ(TestSupport::FolderNames(local.Path()), (std::vector<std::string>{"linked", "not-a-folder"}));
    // Nothing was created through the link.
    EXPECT_TRUE(TestSupport::FolderNames(elsewhere.Path()).empty());
}

// A request that waits on the network, for a connection the server never takes or for an answer that never
// comes, with time-outs far longer than the test: raising the signal from another thread ends it.
TEST(HttpAbort, ARequestWaitingOnTheNetworkEndsWhenTheSignalIsRaised) {
    // By their names, one listener never takes the connection and one server never answers.
    const TestSupport::FullBacklogListener full;
    const TestSupport::HangingServer hanging;
    const struct {
        const char* what;
        std::string url;
        std::function<bool()> waiting;
    } cases[] = {
        {"connect not taken", full.Url("/Korvane.inf"), [&] { return full.ConnectWaiting(); }},
        {"no answer", hanging.Url("/Korvane.inf"), [&] { return hanging.Open() == 1; }},
    };
    // The time-outs are far longer than the 30 s waits, so within the test only the signal can end
    // the request.
    constexpr HttpTimeouts Long{std::chrono::minutes(2), std::chrono::minutes(2), std::chrono::minutes(2)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh signal and session, because once raised a signal ends every later
        // request.
        App::AbortSignal abort;
        HttpSession session(abort, Long);
        std::string body;
        // body is captured by reference and stays alive, because the future is waited on before
        // the loop moves on.
        auto request = std::async(std::launch::async, [&] { return session.Get(c.url, 1000, body); });
        // Waits until the server side shows the request is waiting: a pending connect, or exactly
        // one open connection.
        ASSERT_TRUE(WaitFor(c.waiting, std::chrono::seconds(30)));
        // A zero-length wait shows the request has not ended on its own before the signal is
        // raised.
        ASSERT_EQ(request.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        abort.Raise();
        // The request must end within 30 s of the raise, far inside its two-minute time-outs.
        ASSERT_EQ(request.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const HttpOutcome outcome = request.get();
        EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
        EXPECT_EQ(outcome.message, "Aborted");
    }
}

// space().available is the free space open to this process, as an unsigned value cast to int64.
std::int64_t FreeSpace(const fs::path& folder) {
    return static_cast<std::int64_t>(fs::space(folder).available);
}

TEST_F(HttpSessionTest, ADownloadStopsAtItsSizeLimitOrBeforeTheDiskIsNearlyFullAndSaysWhy) {
    // 1 << 20 = 1048576 bytes, a file smaller than every size limit below.
    Serve("setup.tar.gz", 1 << 20);
    constexpr std::int64_t Mib = 1 << 20;
    // Read once, so the limits in cases 3 and 4 come from the same figure.
    const std::int64_t free = FreeSpace(local.Path());
    // Going by the expected messages, the first limit field is the largest download size and
    // keepFree is the space that must stay free. With {} the size limit is 1024 MiB.
    const struct {
        const char* what;
        std::string path;
        DownloadLimits limits;
        CURLcode code;
        std::string message;
    } cases[] = {
        {"an endless body",
         "/_endless",
         {64 * Mib, 0},
         CURLE_FILESIZE_EXCEEDED,
         "The file is larger than 64 MiB, the most a download may be"},
        {"a size announced beyond the limit",
         "/_short?sent=1000&length=2000000000",
         {},
         CURLE_FILESIZE_EXCEEDED,
         "The file is larger than 1024 MiB, the most a download may be"},
        {"a file the disk has no room for",
         "/setup.tar.gz",
         {64 * Mib, free + 1024 * Mib},
         CURLE_WRITE_ERROR,
         ""},
        // Nothing announced: the bytes that come fill the disk up to what must stay free. Other programs
        // writing meanwhile only make it stop sooner.
        {"an endless body filling the disk", "/_endless", {free, free - 32 * Mib}, CURLE_WRITE_ERROR, ""},
    };
    // Case 3 keeps free 1024 MiB more than the disk has, so even 1 MiB cannot be written. Case 4
    // keeps free all but 32 MiB, so the endless body stops after about 32 MiB.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = local.File("setup.tar.gz");
        const HttpOutcome outcome = session.Download(server.Url(c.path), target, {}, c.limits);
        EXPECT_EQ(outcome.code, c.code);
        // keepFree / Mib is an integer division and rounds down. Cases 1 and 2 have their own
        // text, so this message is not used for them.
        const std::string noRoom = "Not enough free disk space: the download would leave less than " +
                                   std::to_string(c.limits.keepFree / Mib) + " MiB free in " +
                                   local.Path().string();
        EXPECT_EQ(outcome.message, c.message.empty() ? noRoom : c.message);
        // No file or part file is left in any case.
        EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());
    }
}

TEST_F(HttpSessionTest, ABodyShorterThanAnnouncedIsAFailedDownload) {
    const std::string target = local.File("setup.tar.gz");
    // Going by the query and the test name, the server announces 100000 bytes but sends 1000,
    // which gives CURLE_PARTIAL_FILE.
    const HttpOutcome outcome = session.Download(server.Url("/_short?sent=1000&length=100000"), target, {});
    EXPECT_FALSE(outcome.Ok());
    EXPECT_EQ(outcome.code, CURLE_PARTIAL_FILE) << outcome.message;
    EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());
}

// Links planted where the download writes its part file: to a file of someone else's, and to a name that
// does not exist yet. Neither is written through; the download replaces the link.
TEST_F(HttpSessionTest, ALinkPlantedAtThePartFileIsReplacedNeverWrittenThrough) {
    const std::string content = Serve("setup.tar.gz", 100000);
    TestSupport::TempDir elsewhere;
    const std::string victim = elsewhere.File("victim");
    TestSupport::WriteFile(victim, "precious bytes");
    // One link points at an existing file and one at a name that does not exist yet.
    for (const std::string& pointsTo : {victim, elsewhere.File("created-through-the-link")}) {
        SCOPED_TRACE(pointsTo);
        const std::string target = local.File("setup.tar.gz");
        // Removes the previous round's download, so the link is the only entry at the start.
        fs::remove(target);
        // The link is placed at target + ".part".
        fs::create_symlink(pointsTo, target + ".part");
        const HttpOutcome outcome = session.Download(server.Url("/setup.tar.gz"), target, {});
        ASSERT_TRUE(outcome.Ok()) << outcome.message;
        EXPECT_TRUE(ReadFile(target) == content);
        // The target is a regular file, not the link carried over.
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(TestSupport::FolderNames(local.Path()), std::vector<std::string>{"setup.tar.gz"});
        // The victim's bytes are untouched, and elsewhere gained no file through the second link.
        EXPECT_EQ(ReadFile(victim), "precious bytes");
        EXPECT_EQ(TestSupport::FolderNames(elsewhere.Path()), std::vector<std::string>{"victim"});
    }
}

// A second server on https with a certificate made for this test, serving the same folder.
class HttpsSessionTest : public HttpSessionTest {
protected:
    TestSupport::TempDir keys;
    TestSupport::SelfSignedCertificate certificate{keys.Path()};
    // The secure server serves the same folder as the plain one, so Serve feeds both.
    LocalHttpServer secure{served.Path(), &certificate};

    // The constructor body runs after all members are built, so the certificate already exists
    // when the session is told to trust it.
    HttpsSessionTest() { session.TrustCertificates(certificate.certificate); }
    // Builds a URL for the test server's _redirect path. The target URL is appended to the query
    // as it is, unencoded.
    std::string RedirectTo(const LocalHttpServer& from, const std::string& to) const {
        return from.Url("/_redirect?to=" + to);
    }
};

TEST_F(HttpsSessionTest, RedirectsFromHttpsGoOnlyToHttpsAndARefusalSaysSo) {
    const std::string content = Serve("setup.tar.gz", 5000);
    const std::string target = local.File("setup.tar.gz");
    std::string body;
    const std::string toHttps = RedirectTo(secure, secure.Url("/setup.tar.gz"));
    // A redirect from https to https works for both Get and Download.
    EXPECT_TRUE(session.Get(toHttps, 5000, body).Ok());
    EXPECT_TRUE(body == content);
    EXPECT_TRUE(session.Download(toHttps, target, {}).Ok());
    EXPECT_TRUE(ReadFile(target) == content);
    fs::remove(target);
    // Plain http may go to https, as http may to http.
    EXPECT_TRUE(session.Get(RedirectTo(server, secure.Url("/setup.tar.gz")), 5000, body).Ok());
    EXPECT_TRUE(session.Get(RedirectTo(server, server.Url("/setup.tar.gz")), 5000, body).Ok());

    // A redirect from https to http is refused with CURLE_UNSUPPORTED_PROTOCOL. Get leaves body
    // empty, and Download leaves no file.
    const std::string toHttp = RedirectTo(secure, server.Url("/setup.tar.gz"));
    const std::string refused = "The server redirected to " + server.Url("/setup.tar.gz") +
                                ", which is not https; the redirect was refused";
    HttpOutcome outcome = session.Get(toHttp, 5000, body);
    EXPECT_EQ(outcome.code, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(outcome.message, refused);
    EXPECT_TRUE(body.empty());
    outcome = session.Download(toHttp, target, {});
    EXPECT_EQ(outcome.code, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(outcome.message, refused);
    EXPECT_TRUE(TestSupport::FolderNames(local.Path()).empty());
}

TEST_F(HttpsSessionTest, AServerWhoseCertificateIsNotTrustedIsNotAsked) {
    Serve("setup.tar.gz", 100);
    const App::AbortSignal never;
    // A separate session that was never given the test certificate, with its own signal that is
    // never raised.
    HttpSession untrusting(never, HttpTimeouts{});
    std::string body;
    EXPECT_EQ(untrusting.Get(secure.Url("/setup.tar.gz"), 100, body).code, CURLE_PEER_FAILED_VERIFICATION);
}

} // namespace
