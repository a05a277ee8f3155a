#include "tests/support/FullBacklogListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

namespace {

constexpr char SynSent[] = "02";

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

} // namespace

// A queue of length 0 holds one connection that is not accepted; the kernel drops the handshakes of any
// further one.
FullBacklogListener::FullBacklogListener() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 0) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        throw std::runtime_error("the full-backlog listener cannot listen");
    }
    port = ntohs(address.sin_port);
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Loopback(port);
    if (filler < 0 || ::connect(filler, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        ::close(listener);
        if (filler >= 0)
            ::close(filler);
        throw std::runtime_error("the full-backlog listener cannot fill its queue");
    }
}

FullBacklogListener::~FullBacklogListener() {
    ::close(filler);
    ::close(listener);
}

std::string FullBacklogListener::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// /proc/net/tcp: "sl local_address rem_address st ...", addresses as hexadecimal "IP:PORT".
bool FullBacklogListener::ConnectWaiting() const {
    char remote[16];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        if (fields >> slot >> local >> peer >> state && peer == remote && state == SynSent)
            return true;
    }
    return false;
}

} // namespace TestSupport
