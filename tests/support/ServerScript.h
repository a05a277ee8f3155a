#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace TestSupport {

// A test server run as a child process from construction to destruction, stopped with SIGTERM: the command,
// with the variables ("NAME=value") added to this process's environment, whose first line of output tells
// the port it listens on ("... port <port> ..."). Its errors go nowhere. Throws std::runtime_error when it
// does not tell its port in time.
class ServerScript {
public:
    explicit ServerScript(const std::vector<std::string>& command,
                          const std::vector<std::string>& variables = {});
    ~ServerScript();
    ServerScript(const ServerScript&) = delete;
    ServerScript& operator=(const ServerScript&) = delete;

    int Port() const { return port; }

private:
    void Stop();

    pid_t pid = -1;
    int output = -1;
    int port = 0;
};

} // namespace TestSupport
