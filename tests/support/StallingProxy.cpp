#include "tests/support/StallingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace TestSupport {

namespace {

sockaddr_in Address(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("Not an IPv4 address: " + host);
    return address;
}

bool WriteAll(int socket, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

StallingProxy::StallingProxy(const std::string& host, int port) : targetHost(host), targetPort(port) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    auto address = Address("127.0.0.1", 0);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("Cannot listen on a loopback port");
    this->port = ntohs(address.sin_port);
    acceptor = std::thread([this] { AcceptLoop(); });
}

StallingProxy::~StallingProxy() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        for (const int s : sockets)
            shutdown(s, SHUT_RDWR);
    }
    changed.notify_all();
    shutdown(listener, SHUT_RDWR); // wakes the acceptor
    acceptor.join();
    for (auto& pump : pumps)
        pump.join();
    for (const int s : sockets)
        close(s);
    close(listener);
}

void StallingProxy::Pause() {
    const std::lock_guard lock(mutex);
    paused = true;
}

void StallingProxy::CloseConnections() {
    const std::lock_guard lock(mutex);
    for (const int s : sockets)
        shutdown(s, SHUT_RDWR);
}

void StallingProxy::CloseOnNextRequest() {
    const std::lock_guard lock(mutex);
    closeOnNextRequest = true;
}

void StallingProxy::CutAnswerWhen(std::function<bool()> done) {
    const std::lock_guard lock(mutex);
    cutAnswerWhen = std::move(done);
}

void StallingProxy::LimitUpload(int bytesPerSecond) {
    const std::lock_guard lock(mutex);
    uploadLimit = bytesPerSecond;
}

void StallingProxy::AcceptLoop() {
    const auto target = Address(targetHost, targetPort);
    while (true) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        ++accepted;
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        const std::lock_guard lock(mutex);
        sockets.push_back(client);
        sockets.push_back(server);
        if (stopping || connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
            shutdown(client, SHUT_RDWR);
            continue;
        }
        pumps.emplace_back([this, client, server] { Pump(client, server, true); });
        pumps.emplace_back([this, client, server] { Pump(server, client, false); });
    }
}

void StallingProxy::Pump(int from, int to, bool fromClient) {
    std::array<char, 64 * 1024> buffer{};
    while (true) {
        std::size_t most = buffer.size();
        if (fromClient) {
            const std::lock_guard lock(mutex);
            if (uploadLimit > 0) // in steps of a tenth of a second
                most = std::clamp<std::size_t>(static_cast<std::size_t>(uploadLimit / 10), 1, buffer.size());
        }
        const ssize_t count = recv(from, buffer.data(), most, 0);
        if (count <= 0 || (fromClient && !Pace(static_cast<std::size_t>(count))))
            break;
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !paused || stopping; });
        if (stopping)
            break;
        if (fromClient && std::exchange(closeOnNextRequest, false)) {
            shutdown(from, SHUT_RDWR);
            break;
        }
        if (!fromClient && cutAnswerWhen && cutAnswerWhen()) {
            cutAnswerWhen = nullptr;
            answerCut = true;
            shutdown(from, SHUT_RDWR);
            shutdown(to, SHUT_RDWR);
            break;
        }
        lock.unlock();
        if (!WriteAll(to, buffer.data(), count))
            break;
    }
    shutdown(to, SHUT_WR);
}

bool StallingProxy::Pace(std::size_t count) {
    std::unique_lock lock(mutex);
    if (uploadLimit <= 0)
        return !stopping;
    const auto wait = std::chrono::microseconds(static_cast<std::int64_t>(count) * 1'000'000 / uploadLimit);
    return !changed.wait_for(lock, wait, [this] { return stopping; });
}

} // namespace TestSupport
