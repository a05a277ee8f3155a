#include "tests/support/HangingServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace TestSupport {

namespace {

int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("the hanging test server cannot listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

HangingServer::HangingServer() {
    listener = ListenOnLoopback(port);
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(listener);
        throw std::runtime_error("pipe failed");
    }
    thread = std::thread(&HangingServer::Serve, this);
}

HangingServer::~HangingServer() {
    const char stop = 0;
    (void)!::write(wake[1], &stop, 1);
    thread.join();
    ::close(wake[0]);
    ::close(wake[1]);
    ::close(listener);
}

std::string HangingServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// One poll over the stop pipe, the listener and the connections held: a new connection is taken, what a
// client sends is read and dropped, and a client that hangs up is closed.
void HangingServer::Serve() {
    std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
    std::array<char, 4096> buffer{};
    while (::poll(fds.data(), fds.size(), -1) >= 0 && fds[0].revents == 0) {
        if (fds[1].revents & POLLIN) {
            if (const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); client >= 0) {
                fds.push_back({client, POLLIN, 0});
                ++accepted;
                ++open;
            }
        }
        for (std::size_t i = 2; i < fds.size();) {
            if (fds[i].revents != 0 && ::read(fds[i].fd, buffer.data(), buffer.size()) <= 0) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                --open;
            } else {
                ++i;
            }
        }
    }
    for (std::size_t i = 2; i < fds.size(); ++i)
        ::close(fds[i].fd);
}

} // namespace TestSupport
