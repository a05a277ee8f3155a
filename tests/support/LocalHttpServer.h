#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace TestSupport {

// Python's http.server serving a folder on 127.0.0.1, on a port the system picks, from construction to
// destruction. Throws std::runtime_error when it does not start.
class LocalHttpServer {
public:
    explicit LocalHttpServer(const std::filesystem::path& root);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return port; }
    // "http://127.0.0.1:<port>" followed by the path, which starts with "/".
    std::string Url(std::string_view path) const;

private:
    void Stop();

    pid_t pid = -1;
    int output = -1;
    int port = 0;
};

// A loopback port that takes connections into its backlog but never answers: a server that has hung.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return port; }

private:
    int socket = -1;
    int port = 0;
};

// A loopback port on which nothing listens, so a connection is refused at once.
int DeadLoopbackPort();

} // namespace TestSupport
