#include "tests/support/LocalHttpServer.h"

#include "tests/support/Shell.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <vector>

namespace TestSupport {

namespace {

constexpr int StartTimeoutMs = 15000;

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

// Reads the child's first line of output: "Serving HTTP on 127.0.0.1 port <port> ...".
int ReadServingPort(int fd) {
    std::string output;
    const std::regex serving(R"(port (\d+)\D)"); // the whole number, not the part read so far
    std::smatch match;
    while (!std::regex_search(output, match, serving)) {
        pollfd wait{fd, POLLIN, 0};
        char chunk[256];
        if (::poll(&wait, 1, StartTimeoutMs) <= 0)
            return 0;
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return 0;
        output.append(chunk, static_cast<size_t>(got));
    }
    return std::stoi(match[1]);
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
    : https(tls != nullptr) {
    const std::vector<std::string> command = ServerCommand(root, tls);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Kept open while the server runs: it may still be writing its first line, and a closed pipe kills it.
    output = out[0];
    port = pid > 0 ? ReadServingPort(output) : 0;
    if (port == 0) {
        Stop();
        throw std::runtime_error("the test HTTP server did not start");
    }
}

LocalHttpServer::~LocalHttpServer() {
    Stop();
}

void LocalHttpServer::Stop() {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (output >= 0)
        ::close(output);
    output = -1;
}

std::string LocalHttpServer::Url(std::string_view path) const {
    return (https ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port) +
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
