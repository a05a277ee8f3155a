#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TransferTesting {

// Forwards every connection made to its loopback port to a server, until Pause: from then on nothing more
// passes in either direction, while the connections stay open, so that to a client the server looks as if
// it had stopped answering. Each connection is pumped by two threads, one per direction.
class StallingProxy {
public:
    StallingProxy(const std::string& host, int port);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int Port() const { return port; }
    void Pause();

private:
    void AcceptLoop();
    void Pump(int from, int to);

    std::string targetHost;
    int targetPort;
    int listener = -1;
    int port = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool stopping = false;
    std::vector<int> sockets;
    std::vector<std::thread> pumps;
    std::thread acceptor;
};

} // namespace TransferTesting
