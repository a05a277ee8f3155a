#include "tests/transfer/TransferTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace TransferTesting {

void RecordingObserver::OnProgress(int percent) {
    progress.push_back(percent);
    threads.push_back(std::this_thread::get_id());
    onProgress(percent);
}

void RecordingObserver::OnMessage(const std::string& text) {
    messages.push_back(text);
    threads.push_back(std::this_thread::get_id());
}

void RecordingObserver::OnOperationComplete(App::FTPOperation operation, App::FTPResult result) {
    completions.push_back({operation, result});
    threads.push_back(std::this_thread::get_id());
}

void RecordingObserver::Clear() {
    progress.clear();
    messages.clear();
    completions.clear();
    threads.clear();
}

bool RecordingObserver::HasMessage(const std::string& text) const {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

App::FTPConnectionDetails DetailsOf(const TestSupport::TestServer& server) {
    App::FTPConnectionDetails details;
    details.type = server.type;
    details.host = server.host;
    details.port = server.port;
    details.user = server.user;
    details.pwd = server.password;
    return details;
}

void WriteTestFile(const std::string& path, std::int64_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937 random(static_cast<unsigned>(size));
    std::vector<char> block(64 * 1024);
    for (std::int64_t written = 0; written < size;) {
        std::generate(block.begin(), block.end(), [&] { return static_cast<char>(random()); });
        const auto count = std::min<std::int64_t>(size - written, static_cast<std::int64_t>(block.size()));
        out.write(block.data(), count);
        written += count;
    }
    if (!out)
        throw std::runtime_error("Cannot write " + path);
}

std::string Sha256Sum(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(("sha256sum -- " + quoted).c_str(), "r"),
                                                        &pclose);
    if (!pipe)
        throw std::runtime_error("Cannot run sha256sum");
    std::array<char, 65> hash{};
    if (std::fread(hash.data(), 1, 64, pipe.get()) != 64)
        return ""; // a missing file: sha256sum prints nothing on its output
    return hash.data();
}

std::string UniqueName() {
    static std::atomic<int> made{0};
    const auto* const test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    std::replace(name.begin(), name.end(), '/', '-');
    // The count tells apart the runs of one test in one process (--gtest_repeat).
    return name + "-" + std::to_string(getpid()) + "-" + std::to_string(++made);
}

ServerScenario::~ServerScenario() {
    if (folder.empty())
        return;
    // The servers run on this machine: what a test left under its folder is removed through their folders.
    std::error_code ignored;
    std::filesystem::remove_all(server.LocalPath(folder), ignored);
    std::filesystem::remove_all(server.LocalPath("/Other/" + folder), ignored);
}

bool ServerScenario::Open(const std::string& protocol) {
    const auto found = TestSupport::FindTestServer(protocol);
    if (!found)
        return false;
    server = *found;
    details = DetailsOf(server);
    client = MakeClient(details);
    folder = UniqueName();
    return true;
}

std::unique_ptr<App::FTP> ServerScenario::MakeClient(App::FTPConnectionDetails otherDetails) {
    auto made = App::FTP::Create(otherDetails, &observer);
    made->SetTimeouts(testTimeouts);
    return made;
}

std::string ServerScenario::LocalFile(const std::string& name, std::int64_t size) {
    const std::string path = local.File(name);
    WriteTestFile(path, size);
    return path;
}

bool ServerScenario::Put(const std::string& remoteName, std::int64_t size) {
    return client->Upload(LocalFile("put-" + std::to_string(size), size), remoteName);
}

std::string ServerScenario::ServerCopy(const std::string& remoteName) const {
    return server.LocalPath(remoteName).string();
}

} // namespace TransferTesting
