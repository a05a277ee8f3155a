#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// Forwards every connection made to its loopback port to a server, until Pause: from then on nothing more
// passes in either direction, while the connections stay open, so that to a client the server looks as if
// it had stopped answering. It counts the connections made through it (an FTP server's data connections go
// to the server directly), and can close them as a server closes idle ones. Each connection is pumped by two
// threads, one per direction.
class StallingProxy {
public:
    StallingProxy(const std::string& host, int port);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int Port() const { return port; }
    void Pause();
    // The connections made through the proxy so far.
    int Connections() const { return accepted; }
    // Ends every connection open now at both ends, as a server does that drops a client.
    void CloseConnections();
    // The next bytes a client sends end their connection at both ends instead of reaching the server: the
    // server closed the connection just as the client used it again.
    void CloseOnNextRequest();
    // The first answer of the server that comes while `done` holds is dropped and its connection ended at
    // both ends (a FIN to the client), as when the server's session dies after it carried out a request and
    // before its answer left: the client never hears whether the request was done. Once only; `done` is
    // asked on the proxy's threads.
    void CutAnswerWhen(std::function<bool()> done);
    // Whether an answer was cut.
    bool AnswerCut() const { return answerCut; }
    // From now on what clients send passes at most at this many bytes a second, as over a slow link.
    void LimitUpload(int bytesPerSecond);

private:
    void AcceptLoop();
    void Pump(int from, int to, bool fromClient);
    // Waits for the time `count` bytes take at the upload limit; false when the proxy stops meanwhile.
    bool Pace(std::size_t count);

    std::string targetHost;
    int targetPort;
    int listener = -1;
    int port = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool stopping = false;
    bool closeOnNextRequest = false;
    std::function<bool()> cutAnswerWhen;
    std::atomic<bool> answerCut{false};
    int uploadLimit = 0; // bytes a second; 0 for none
    std::atomic<int> accepted{0};
    std::vector<int> sockets;
    std::vector<std::thread> pumps;
    std::thread acceptor;
};

} // namespace TestSupport
