#include "tests/support/TestServers.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

std::map<std::string, std::string> ReadSettings(const char* path) {
    std::map<std::string, std::string> settings;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

int ToPort(const std::string& text) {
    int port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    return port;
}

} // namespace

std::filesystem::path TestServer::LocalPath(std::string_view remoteName) const {
    if (!remoteName.empty() && remoteName.front() == '/')
        return rootDir / std::filesystem::path(remoteName.substr(1));
    return loginDir / std::filesystem::path(remoteName);
}

std::optional<TestServer> FindTestServer(std::string_view protocol) {
    const char* const file = std::getenv("KORVANE_TEST_SERVERS");
    if (!file)
        return std::nullopt;
    const auto settings = ReadSettings(file);
    const std::string prefix = "KORVANE_" + std::string(protocol) + "_";
    const auto value = [&](const std::string& key) {
        const auto found = settings.find(prefix + key);
        return found == settings.end() ? std::string() : found->second;
    };
    TestServer server;
    server.protocol = protocol;
    server.type = protocol == "FTP" ? 0 : 1;
    server.host = value("HOST");
    server.port = ToPort(value("PORT"));
    server.user = value("USER");
    server.password = value("PASSWORD");
    server.loginDir = value("LOGIN_DIR");
    server.rootDir = value("ROOT_DIR");
    if (server.host.empty() || server.port == 0)
        return std::nullopt;
    return server;
}

int ClosedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        ::close(socket); // bound, never listening: connections are refused
    return port;
}

App::FTPConnectionDetails ConnectionDetails(const TestServer& server) {
    App::FTPConnectionDetails details;
    details.type = server.type;
    details.setup = 2;
    details.host = server.host;
    details.port = server.port;
    details.user = server.user;
    details.pwd = server.password;
    return details;
}

} // namespace TestSupport
