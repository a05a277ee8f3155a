#pragma once

#include "transfer/FTPDefinitions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace TestSupport {

// One loopback server that scripts/test-servers.sh started for the test run.
struct TestServer {
    std::string protocol; // "FTP" or "SFTP"
    int type = 0;         // the connection record's protocol value: 0 FTP, 1 SFTP
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::filesystem::path loginDir; // where relative remote names land
    std::filesystem::path rootDir;  // the folder a remote "/" is

    // The local file behind a remote name ("P2/a.txt" or "/Other/a.txt").
    std::filesystem::path LocalPath(std::string_view remoteName) const;
};

// A loopback port where nothing listens (bound, never listening): a server that has stopped.
int ClosedPort();

// The connection record of a project that uploads to the server.
App::FTPConnectionDetails ConnectionDetails(const TestServer& server);

// The server of the protocol ("FTP" or "SFTP") from the file that the environment variable
// KORVANE_TEST_SERVERS names (CTest sets it); nothing when the variable is unset or the server did not start.
std::optional<TestServer> FindTestServer(std::string_view protocol);

} // namespace TestSupport
