#pragma once

#include "tests/support/ServerScript.h"
#include "tests/support/TestServers.h"

#include <filesystem>
#include <memory>

namespace TestSupport {

// tests/scripts/sftp-test-server.py (Debian's python3-paramiko) serving a folder as the whole remote tree
// over SFTP on 127.0.0.1, on a port the system picks, from construction to destruction, to an account of its
// own with a random password that it gets through its environment. `close` says how it answers the close of
// a file it was sent bytes for; the bytes stay either way. Throws std::runtime_error when it does not start;
// Available() says whether it can (python3-paramiko installed).
class SftpTestServer {
public:
    enum class CloseAnswer {
        Closed,
        Refused,         // an SFTP failure status
        ConnectionEnded, // no answer: the server ends the connection
    };

    SftpTestServer(const std::filesystem::path& root, CloseAnswer close);

    static bool Available();
    // The server as the tests' clients and projects log in to it.
    const TestServer& Server() const { return server; }

private:
    TestServer server;
    std::unique_ptr<ServerScript> script;
};

} // namespace TestSupport
