#pragma once

#include "transfer/FTP.h"
#include "transfer/FTPObserver.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TransferTesting {

struct Completion {
    App::FTPOperation operation;
    App::FTPResult result;
    bool operator==(const Completion&) const = default;
};

// Keeps everything a client reports, and on which thread it arrived.
class RecordingObserver : public App::FTPObserver {
public:
    std::vector<int> progress;
    std::vector<std::string> messages;
    std::vector<Completion> completions;
    std::vector<std::thread::id> threads;
    std::function<void(int)> onProgress = [](int) {};

    void OnProgress(int percent) override;
    void OnMessage(const std::string& text) override;
    void OnOperationComplete(App::FTPOperation operation, App::FTPResult result) override;
    void Clear();
    bool HasMessage(const std::string& text) const;
};

App::FTPConnectionDetails DetailsOf(const TestSupport::TestServer& server);
// A file of the size with bytes that differ from block to block, so a misplaced block changes the hash.
void WriteTestFile(const std::string& path, std::int64_t size);
// The hash as the sha256sum command prints it.
std::string Sha256Sum(const std::string& path);
// A folder name that no other test, no other run of this test and no other test process uses.
std::string UniqueName();

// What a test against a real server needs: the server, a client for it reporting to a recording observer,
// a local temporary folder and a remote folder name of the test's own (not created yet), which is removed
// again at the end, under the login folder and under "/Other".
struct ServerScenario {
    ServerScenario() = default;
    ~ServerScenario();
    ServerScenario(const ServerScenario&) = delete;
    ServerScenario& operator=(const ServerScenario&) = delete;

    TestSupport::TestServer server;
    App::FTPConnectionDetails details;
    RecordingObserver observer;
    std::unique_ptr<App::FTP> client;
    TestSupport::TempDir local;
    std::string folder;

    // False when the harness did not start a server of the protocol.
    bool Open(const std::string& protocol);
    // A client for the same server with other details, reporting to the same observer.
    std::unique_ptr<App::FTP> MakeClient(App::FTPConnectionDetails otherDetails);
    // Writes a local file of the size and returns its path.
    std::string LocalFile(const std::string& name, std::int64_t size);
    // Uploads a local file of the size to the remote name; true when it worked.
    bool Put(const std::string& remoteName, std::int64_t size);
    std::string ServerCopy(const std::string& remoteName) const;
};

// Time-outs short enough that a server fault fails a test quickly instead of hanging it.
inline constexpr App::TransferTimeouts testTimeouts{std::chrono::seconds(10), std::chrono::seconds(20)};

} // namespace TransferTesting
