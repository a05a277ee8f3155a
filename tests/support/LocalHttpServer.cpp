#include "tests/support/LocalHttpServer.h"

#include "tests/support/Shell.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace TestSupport {

namespace {

// A socket bound to 127.0.0.1 on a port the system picks; the port is written to `port`.
int BindLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::vector<std::string> ServerCommand(const std::filesystem::path& root, const SelfSignedCertificate* tls) {
    std::vector<std::string> command{"python3", "-u", KORVANE_TEST_SCRIPTS "/http-test-server.py",
                                     "--directory", root.string()};
    if (tls)
        command.insert(command.end(), {"--cert", tls->certificate, "--key", tls->key});
    return command;
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate(const std::filesystem::path& folder)
    : certificate((folder / "server-cert.pem").string()), key((folder / "server-key.pem").string()) {
    const CommandResult made = RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
                                          "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                                          " -keyout " +
                                          ShellQuote(key) + " -out " + ShellQuote(certificate));
    if (made.exitCode != 0)
        throw std::runtime_error("openssl could not make a certificate: " + made.output);
}

LocalHttpServer::LocalHttpServer(const std::filesystem::path& root, const SelfSignedCertificate* tls)
    : https(tls != nullptr), script(ServerCommand(root, tls)) {}

LocalHttpServer::~LocalHttpServer() = default;

std::string LocalHttpServer::Url(std::string_view path) const {
    return (https ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(Port()) +
           std::string(path);
}

SilentListener::SilentListener() {
    socket = BindLoopback(port);
    ::listen(socket, 16);
}

SilentListener::~SilentListener() {
    ::close(socket);
}

int DeadLoopbackPort() {
    int port = 0;
    ::close(BindLoopback(port));
    return port;
}

} // namespace TestSupport
