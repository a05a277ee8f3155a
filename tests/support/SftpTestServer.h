#pragma once

#include "tests/support/ServerScript.h"
#include "tests/support/TestServers.h"

#include <filesystem>
#include <memory>

namespace TestSupport {

// tests/scripts/sftp-test-server.py (Debian's python3-paramiko) serving a folder as the whole remote tree
// over SFTP on 127.0.0.1, on a port the system picks, from construction to destruction, to an account of its
// own with a random password that it gets through its environment. With `refuseClose` it answers the close
// of every file it was sent bytes for with an SFTP failure status, keeping the bytes. Throws
// std::runtime_error when it does not start; Available() says whether it can (python3-paramiko installed).
class SftpTestServer {
public:
    SftpTestServer(const std::filesystem::path& root, bool refuseClose);

    static bool Available();
    // The server as the tests' clients and projects log in to it.
    const TestServer& Server() const { return server; }

private:
    TestServer server;
    std::unique_ptr<ServerScript> script;
};

} // namespace TestSupport
