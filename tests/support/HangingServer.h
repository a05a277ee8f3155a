#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace TestSupport {

// A server on a loopback port that takes every connection and reads what comes, but never answers: a web
// server that has hung. It counts the connections it took and those the client has not closed yet, so a test
// can see from outside that a client waits on it, and that the client gave up. Throws std::runtime_error
// when it cannot listen.
class HangingServer {
public:
    HangingServer();
    // Closes every connection it holds.
    ~HangingServer();
    HangingServer(const HangingServer&) = delete;
    HangingServer& operator=(const HangingServer&) = delete;

    int Port() const { return port; }
    // "http://127.0.0.1:<port>" followed by the path, which starts with "/".
    std::string Url(std::string_view path) const;
    int Accepted() const { return accepted; }
    int Open() const { return open; }

private:
    void Serve();

    int listener = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    std::atomic<int> accepted{0};
    std::atomic<int> open{0};
    std::thread thread;
};

} // namespace TestSupport
