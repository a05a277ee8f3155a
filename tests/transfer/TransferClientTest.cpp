// What both transfer clients promise their owner, checked against the loopback FTP and SFTP servers.
#include "transfer/FTP.h"

#include "tests/support/HangingServer.h"
#include "tests/support/StallingProxy.h"
#include "tests/transfer/TransferTesting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using App::FTPOperation;
using App::FTPResult;
using TransferTesting::Completion;

constexpr std::int64_t largeFile = 32 * 1024 * 1024;

// A loopback port that nothing listens on.
int ClosedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

bool IsNonDecreasingFrom0To100(const std::vector<int>& progress) {
    return !progress.empty() && progress.front() == 0 && progress.back() == 100 &&
           std::is_sorted(progress.begin(), progress.end());
}

class TransferClientTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!s.Open(GetParam()))
            GTEST_SKIP() << "No " << GetParam() << " test server; start one with scripts/test-servers.sh";
    }
    bool IsFtp() const { return GetParam() == "FTP"; }
    std::string Remote(const std::string& name) const { return s.folder + "/" + name; }

    TransferTesting::ServerScenario s;
};

// The error list holds the reason once: what libcurl or the server said.
TEST_P(TransferClientTest, ConnectFailsOnAWrongPasswordAndOnAClosedPort) {
    for (const bool wrongPassword : {true, false}) {
        SCOPED_TRACE(wrongPassword ? "wrong password" : "closed port");
        auto details = s.details;
        if (wrongPassword)
            details.pwd += "-wrong";
        else
            details.port = ClosedPort();
        const auto client = s.MakeClient(details);

        EXPECT_FALSE(client->Connect());
        EXPECT_FALSE(client->IsConnected());
        const auto errors = client->GetErrors();
        ASSERT_EQ(errors.size(), 1u);
        const std::string reason =
            wrongPassword
                ? (IsFtp() ? "Error 67: 530 Authentication failed." : "Error 67: Authentication failure")
                : "Error 7: Failed to connect to 127.0.0.1 port " + std::to_string(details.port) + " after ";
        EXPECT_TRUE(errors[0].starts_with(reason)) << errors[0];
        if (!wrongPassword) {
            EXPECT_TRUE(errors[0].ends_with(" ms: Couldn't connect to server")) << errors[0];
        }
        EXPECT_TRUE(client->ConnectionFailed());

        s.observer.Clear();
        EXPECT_FALSE(client->Upload(s.LocalFile("a.txt", 10), "a.txt"));
        EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Fail}}));
    }
}

TEST_P(TransferClientTest, UploadsIntoNewNestedFoldersWithSpacesAndNonAsciiNames) {
    const std::string sub = Remote("sub dir");
    const std::string leaf = sub + "/M\xC3\xBCller \xC3\xA9t\xC3\xA9";
    const std::string target = leaf + "\\\xC3\x9Cnic\xC3\xB6"
                                      "de data.bin";
    const std::string source = s.LocalFile("data file.bin", 3 * 1024 * 1024 + 7);

    EXPECT_TRUE(s.client->CreateDirectory(s.folder));
    EXPECT_TRUE(s.client->CreateDirectory(sub));
    EXPECT_TRUE(s.client->CreateDirectory(leaf));
    const auto folderProgress = s.observer.progress.size();
    EXPECT_TRUE(s.client->Upload(source, target));

    EXPECT_EQ(s.observer.completions,
              (std::vector<Completion>{{FTPOperation::CreateDirectory, FTPResult::Success},
                                       {FTPOperation::CreateDirectory, FTPResult::Success},
                                       {FTPOperation::CreateDirectory, FTPResult::Success},
                                       {FTPOperation::Upload, FTPResult::Success}}));
    const std::vector<int> uploadProgress(s.observer.progress.begin() + static_cast<long>(folderProgress),
                                          s.observer.progress.end());
    EXPECT_TRUE(IsNonDecreasingFrom0To100(uploadProgress));
    EXPECT_GT(uploadProgress.size(), 3u);
    const auto serverCopy = s.server.LocalPath(leaf) / "\xC3\x9Cnic\xC3\xB6"
                                                       "de data.bin";
    EXPECT_EQ(TransferTesting::Sha256Sum(serverCopy.string()), TransferTesting::Sha256Sum(source));
    EXPECT_TRUE(s.client->IsDone());
    for (const auto id : s.observer.threads)
        EXPECT_EQ(id, std::this_thread::get_id()); // reported inside the calls

    EXPECT_TRUE(s.client->IsConnected());
    s.client->Disconnect();
    EXPECT_FALSE(s.client->IsConnected());
}

// The checksum an upload gives is that of what the server received, also when the file is rewritten and
// grows while it is sent: never of the file as it was before, nor as it is after.
TEST_P(TransferClientTest, TheSentChecksumIsThatOfTheServersCopy) {
    const std::string source = s.LocalFile("changing.p190", largeFile);
    const std::string before = TransferTesting::Sha256Sum(source);
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    bool changed = false;
    s.observer.onProgress = [&](int percent) {
        if (changed || percent < 20)
            return;
        changed = true;
        std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
        for (const std::int64_t at : {std::int64_t{1000}, largeFile - 1000}) {
            file.seekp(at);
            file << "changed while it was sent";
        }
        file.seekp(0, std::ios::end);
        file << "and grown";
    };
    std::string checksum;

    ASSERT_TRUE(s.client->Upload(source, Remote("changing.p190"), &checksum)) << s.client->GetErrorsText();

    ASSERT_TRUE(changed);
    const std::string received = TransferTesting::Sha256Sum(s.ServerCopy(Remote("changing.p190")));
    EXPECT_EQ(checksum, received);
    EXPECT_EQ(fs::file_size(s.ServerCopy(Remote("changing.p190"))), static_cast<std::uintmax_t>(largeFile));
    EXPECT_NE(checksum, before);
    EXPECT_NE(checksum, TransferTesting::Sha256Sum(source));
}

TEST_P(TransferClientTest, AbsoluteNamesLandUnderTheServersRoot) {
    const std::string folder = "/Other/" + s.folder;
    ASSERT_TRUE(s.client->CreateDirectory(folder));
    ASSERT_TRUE(s.Put(folder + "/r.pdf", 1000));
    ASSERT_TRUE(s.Put(folder + "/r.pdf", 500)); // replaces the first copy

    EXPECT_EQ(fs::file_size(s.server.rootDir / "Other" / s.folder / "r.pdf"), 500u);
}

// An FTP server refuses a folder that exists as it refuses any other (the reply does not tell why); the SFTP
// client finds the folder there and reports it made. Neither adds an error.
TEST_P(TransferClientTest, AFolderThatExistsIsNoErrorAndTheClientGoesOn) {
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    s.observer.Clear();

    EXPECT_EQ(s.client->CreateDirectory(s.folder), !IsFtp());

    EXPECT_FALSE(s.client->HasErrors()) << s.client->GetErrorsText();
    EXPECT_EQ(s.observer.completions,
              (std::vector<Completion>{
                  {FTPOperation::CreateDirectory, IsFtp() ? FTPResult::Fail : FTPResult::Success}}));
    EXPECT_TRUE(s.client->IsConnected());
    EXPECT_TRUE(s.Put(Remote("after.txt"), 100));
    EXPECT_EQ(fs::file_size(s.ServerCopy(Remote("after.txt"))), 100u);
}

// The FTP server replaces the target; OpenSSH's SFTP server refuses, and the caller deletes the target first.
// The names carry blanks, quotes and non-ASCII letters, which the commands must pass through unchanged.
TEST_P(TransferClientTest, RenameOverAnExistingFile) {
    const std::string newName = "it's \"new\" \xC3\xBC.bin", oldName = "old \xC3\xA9 file.bin";
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    ASSERT_TRUE(s.Put(Remote(newName), 2000));
    ASSERT_TRUE(s.Put(Remote(oldName), 1000));
    const std::string newHash = TransferTesting::Sha256Sum(s.ServerCopy(Remote(newName)));
    s.observer.Clear();
    std::string error;

    const bool renamed = s.client->Rename(Remote(newName), Remote(oldName), true, error);

    if (IsFtp()) {
        EXPECT_TRUE(renamed) << error;
        EXPECT_EQ(s.observer.completions,
                  (std::vector<Completion>{{FTPOperation::Rename, FTPResult::Success}}));
        EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(Remote(oldName))), newHash);
        EXPECT_FALSE(fs::exists(s.ServerCopy(Remote(newName))));
        return;
    }
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(s.observer.completions.empty());
    EXPECT_FALSE(s.client->HasErrors());
    EXPECT_EQ(fs::file_size(s.ServerCopy(Remote(oldName))), 1000u);

    std::string deleteError;
    ASSERT_TRUE(s.client->Delete(Remote(oldName), deleteError)) << deleteError;
    EXPECT_TRUE(s.client->Rename(Remote(newName), Remote(oldName), true, error)) << error;
    EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(Remote(oldName))), newHash);
}

TEST_P(TransferClientTest, DeleteOrRenameOfAMissingFileReturnsTheRefusalWithoutCompletion) {
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    s.observer.Clear();
    std::string deleteError, renameError;

    EXPECT_FALSE(s.client->Delete(Remote("missing.txt"), deleteError));
    EXPECT_FALSE(s.client->Rename(Remote("missing.txt"), Remote("other.txt"), false, renameError));

    for (const auto& error : {deleteError, renameError}) {
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
        if (IsFtp()) {
            EXPECT_EQ(error.rfind("550", 0), 0u) << error; // the server's own reply
        }
    }
    EXPECT_TRUE(s.observer.completions.empty());
    EXPECT_FALSE(s.client->HasErrors());

    ASSERT_TRUE(s.Put(Remote("present.txt"), 10));
    s.observer.Clear();
    EXPECT_TRUE(s.client->Delete(Remote("present.txt"), deleteError));
    EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Delete, FTPResult::Success}}));
    EXPECT_FALSE(fs::exists(s.ServerCopy(Remote("present.txt"))));
}

TEST_P(TransferClientTest, AMissingLocalFileFailsWithoutConnecting) {
    EXPECT_FALSE(s.client->Upload(s.local.File("missing.p190"), "missing.p190"));

    EXPECT_EQ(s.client->GetErrors(),
              std::vector<std::string>{"Cannot find file: \n    " + s.local.File("missing.p190")});
    EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Fail}}));
    EXPECT_FALSE(s.client->IsConnected());
}

TEST_P(TransferClientTest, RefusedNamesNeverReachTheServer) {
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    ASSERT_TRUE(s.Put(Remote("victim.txt"), 100));
    const std::string source = s.LocalFile("source.txt", 10);
    for (const std::string& name :
         {std::string(".."), Remote("..\\..\\escape.txt"), Remote("victim.txt\r\nDELE x"),
          Remote("ctl\x01.txt"), Remote("./a"), s.folder + "//a"}) {
        SCOPED_TRACE(name);
        s.observer.Clear();
        std::string error;

        EXPECT_FALSE(s.client->Upload(source, name));
        EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Fail}}));
        ASSERT_TRUE(s.client->HasErrors());
        EXPECT_NE(s.client->GetErrors().back().find("Invalid remote name"), std::string::npos);
        EXPECT_FALSE(s.client->CreateDirectory(name));
        EXPECT_FALSE(s.client->Delete(name, error));
        EXPECT_NE(error.find("Invalid remote name"), std::string::npos) << error;
        EXPECT_FALSE(s.client->Rename(Remote("victim.txt"), name, true, error));
    }
    EXPECT_EQ(fs::file_size(s.ServerCopy(Remote("victim.txt"))), 100u);
    EXPECT_FALSE(fs::exists(s.server.loginDir.parent_path() / "escape.txt"));
    EXPECT_TRUE(s.Put(Remote("still works.txt"), 10));
}

// The observer holds the upload at its first percent until the other thread has aborted, so the abort always
// lands in the middle of the upload.
TEST_P(TransferClientTest, AbortFromAnotherThreadEndsALargeUploadPromptly) {
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    const std::string source = s.LocalFile("large.bin", largeFile);
    s.observer.Clear();
    std::promise<void> midway, aborted;
    bool held = false;
    s.observer.onProgress = [&](int percent) {
        if (held || percent <= 0 || percent >= 100)
            return;
        held = true;
        midway.set_value();
        aborted.get_future().wait();
    };
    std::chrono::steady_clock::time_point abortTime;
    std::thread aborter([&] {
        midway.get_future().wait();
        abortTime = std::chrono::steady_clock::now();
        s.client->Abort();
        aborted.set_value();
    });

    const bool uploaded = s.client->Upload(source, Remote("large.bin"));
    const auto returned = std::chrono::steady_clock::now();
    if (!held)
        midway.set_value(); // releases the other thread if the upload never reached the middle
    aborter.join();

    ASSERT_TRUE(held);
    EXPECT_FALSE(uploaded);
    EXPECT_LT(returned - abortTime, std::chrono::seconds(5));
    const FTPResult cancelled = IsFtp() ? FTPResult::Fail : FTPResult::Disconnected;
    EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, cancelled}}));
    EXPECT_TRUE(s.client->IsDone());
    EXPECT_FALSE(s.client->IsConnected());
    std::error_code ignored;
    EXPECT_LT(fs::file_size(s.ServerCopy(Remote("large.bin")), ignored),
              static_cast<std::uintmax_t>(largeFile));

    std::string error;
    EXPECT_FALSE(s.client->CreateDirectory(Remote("after abort")));
    EXPECT_FALSE(s.client->Delete(Remote("large.bin"), error));
    EXPECT_FALSE(fs::exists(s.ServerCopy(Remote("after abort"))));
}

// A progress report that throws (its window gone, say) inside libcurl's callback fails the upload with the
// report's text instead of ending the program, and the client goes on.
TEST_P(TransferClientTest, AProgressReportThatThrowsFailsTheUploadWithItsText) {
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    const std::string source = s.LocalFile("large.bin", largeFile);
    s.observer.onProgress = [](int percent) {
        if (percent > 0 && percent < 100)
            throw std::runtime_error("The window has gone");
    };
    EXPECT_FALSE(s.client->Upload(source, Remote("large.bin")));
    EXPECT_NE(s.client->GetErrorsText().find("The window has gone"), std::string::npos)
        << s.client->GetErrorsText();
    std::error_code ignored;
    EXPECT_LT(fs::file_size(s.ServerCopy(Remote("large.bin")), ignored),
              static_cast<std::uintmax_t>(largeFile));

    s.observer.onProgress = [](int) {};
    EXPECT_TRUE(s.Put(Remote("after the report.txt"), 10)) << s.client->GetErrorsText();
}

TEST_P(TransferClientTest, AServerThatStopsAnsweringFailsTheStepWithinTheTimeOut) {
    const App::TransferTimeouts shortTimeouts{std::chrono::seconds(2), std::chrono::seconds(2)};
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    const std::string source = s.LocalFile("stalled.bin", 8 * 1024 * 1024);
    for (const bool duringUpload : {false, true}) {
        SCOPED_TRACE(duringUpload ? "during the upload" : "at the connection");
        TestSupport::StallingProxy proxy(s.server.host, s.server.port);
        auto details = s.details;
        details.port = proxy.Port();
        const auto client = s.MakeClient(details);
        client->SetTimeouts(shortTimeouts);
        if (duringUpload) {
            ASSERT_TRUE(client->Connect());
            s.observer.onProgress = [&](int percent) {
                if (percent > 0)
                    proxy.Pause();
            };
        } else {
            proxy.Pause();
        }
        s.observer.Clear();
        const auto start = std::chrono::steady_clock::now();

        EXPECT_FALSE(client->Upload(source, Remote(duringUpload ? "stalled.bin" : "never.bin")));

        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Fail}}));
        EXPECT_TRUE(client->HasErrors());
        s.observer.onProgress = [](int) {};
    }
}

// The processor time of the calling thread: what it costs to wait, however busy the machine is.
std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A survey computer waits on a slow link for hours: a request waiting for a server that does not answer
// wakes for libcurl's checks about once a second, not every millisecond, so the wait until the idle
// time-out costs at most 1% of the time waited.
TEST_P(TransferClientTest, WaitingOnASilentServerCostsAlmostNoProcessorTime) {
    constexpr std::chrono::milliseconds idle = std::chrono::seconds(3);
    const TestSupport::HangingServer hanging;
    TestSupport::StallingProxy proxy(s.server.host, s.server.port);
    const struct {
        const char* what;
        int port;
        std::function<bool(App::FTP&)> prepare; // not counted
        std::function<bool(App::FTP&)> wait;
    } cases[] = {
        {"no greeting", hanging.Port(), [](App::FTP&) { return true; },
         [](App::FTP& client) { return client.Connect(); }},
        {"no reply to a command", proxy.Port(),
         [&proxy](App::FTP& client) {
             const bool connected = client.Connect();
             proxy.Pause();
             return connected;
         },
         [this](App::FTP& client) {
             std::string error;
             return client.Delete(Remote("never.txt"), error);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto details = s.details;
        details.port = c.port;
        const auto client = s.MakeClient(details);
        client->SetTimeouts({idle, idle});
        ASSERT_TRUE(c.prepare(*client));
        const auto before = ThreadCpuTime();

        EXPECT_FALSE(c.wait(*client));

        const auto used = ThreadCpuTime() - before;
        EXPECT_TRUE(client->ConnectionFailed());
        EXPECT_LT(used, idle / 100) << std::chrono::duration<double, std::milli>(used).count() << " ms";
    }
}

// A name of 255 bytes is the longest the server's file system takes: one byte more is refused, and the
// error says that the name is too long rather than only what the server answered.
TEST_P(TransferClientTest, ANameTooLongForTheServerIsRefusedSayingSo) {
    const std::string source = s.LocalFile("a.txt", 1000);
    const std::string fits = Remote(std::string(255, 'n'));
    const std::string tooLong = Remote(std::string(256, 'n'));
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    ASSERT_TRUE(s.client->Upload(source, Remote("a.txt")));

    EXPECT_FALSE(s.client->Upload(source, tooLong));
    EXPECT_NE(s.client->GetErrorsText().find("the name is too long for the server: "), std::string::npos)
        << s.client->GetErrorsText();
    EXPECT_FALSE(s.client->ConnectionFailed());
    EXPECT_FALSE(s.client->StorageRefused());
    std::string error;
    EXPECT_FALSE(s.client->Rename(Remote("a.txt"), tooLong, true, error));
    EXPECT_TRUE(error.starts_with("the name is too long for the server: ")) << error;

    EXPECT_TRUE(s.client->Rename(Remote("a.txt"), fits, true, error)) << error;
    EXPECT_EQ(TransferTesting::Sha256Sum(s.server.LocalPath(fits).string()),
              TransferTesting::Sha256Sum(source));
}

INSTANTIATE_TEST_SUITE_P(Servers, TransferClientTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
