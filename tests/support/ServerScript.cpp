#include "tests/support/ServerScript.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

extern char** environ;

namespace TestSupport {

namespace {

constexpr int StartTimeoutMs = 15000;

// Reads the child's first line of output, up to the port it names.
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

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ServerScript::ServerScript(const std::vector<std::string>& command,
                           const std::vector<std::string>& variables) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.insert(environment.end(), variables.begin(), variables.end());
    const std::vector<char*> arguments = Pointers(command);
    const std::vector<char*> environmentPointers = Pointers(environment);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execvpe(arguments[0], arguments.data(), environmentPointers.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Kept open while the server runs: it may still be writing its first line, and a closed pipe kills it.
    output = out[0];
    port = pid > 0 ? ReadServingPort(output) : 0;
    if (port == 0) {
        Stop();
        throw std::runtime_error("the test server did not start");
    }
}

ServerScript::~ServerScript() {
    Stop();
}

void ServerScript::Stop() {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (output >= 0)
        ::close(output);
    output = -1;
}

} // namespace TestSupport
