#pragma once

#include <string>
#include <string_view>

namespace TestSupport {

// A loopback port whose queue of connections is full, as on a server overwhelmed or behind a firewall that
// drops packets: a new connection is never taken, and the client waits in its connect until its time-out.
// Throws std::runtime_error when it cannot listen.
class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    int Port() const { return port; }
    // "http://127.0.0.1:<port>" followed by the path, which starts with "/".
    std::string Url(std::string_view path) const;
    // Whether a client on this machine waits in its connect to the port (a socket in SYN_SENT towards it).
    bool ConnectWaiting() const;

private:
    int listener = -1;
    int filler = -1; // the one connection the queue holds
    int port = 0;
};

} // namespace TestSupport
