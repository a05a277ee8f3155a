#include "tests/support/SftpTestServer.h"

#include "tests/support/Shell.h"

#include <random>
#include <string>
#include <vector>

namespace TestSupport {

namespace {

constexpr char Python[] = "/usr/bin/python3";

std::string RandomPassword() {
    static constexpr char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string password;
    for (int i = 0; i < 24; ++i)
        password += alphabet[pick(random)];
    return password;
}

} // namespace

SftpTestServer::SftpTestServer(const std::filesystem::path& root, CloseAnswer close) {
    server.protocol = "SFTP";
    server.type = 1;
    server.host = "127.0.0.1";
    server.user = "korvane-test";
    server.password = RandomPassword();
    server.loginDir = root;
    server.rootDir = root;
    std::vector<std::string> command = {Python, "-u", KORVANE_TEST_SCRIPTS "/sftp-test-server.py",
                                        root.string(), server.user};
    if (close == CloseAnswer::Refused)
        command.emplace_back("--refuse-close");
    else if (close == CloseAnswer::ConnectionEnded)
        command.emplace_back("--drop-at-close");
    script = std::make_unique<ServerScript>(
        command, std::vector<std::string>{"KORVANE_SFTP_PASSWORD=" + server.password});
    server.port = script->Port();
}

bool SftpTestServer::Available() {
    return RunCommand(std::string(Python) + " -c 'import paramiko'").exitCode == 0;
}

} // namespace TestSupport
