#include "tests/e2e/EngineDriver.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace E2e {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Left(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

} // namespace

EngineDriver::EngineDriver(const std::vector<std::string>& arguments) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("Unable to make a pipe for the engine driver");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    std::vector<std::string> all = {KORVANE_ENGINE_DRIVER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    pipe = ends[0];
    if (spawned != 0) {
        ::close(pipe);
        pid = -1;
        throw std::runtime_error("Unable to start the engine driver " + all[0]);
    }
}

EngineDriver::~EngineDriver() {
    if (pid > 0 && !reaped)
        Kill();
    if (pipe >= 0)
        ::close(pipe);
}

bool EngineDriver::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        for (std::size_t end; (end = output.find('\n', scanned)) != std::string::npos; scanned = end + 1) {
            if (output.compare(scanned, end - scanned, line) == 0 && end - scanned == line.size()) {
                scanned = end + 1;
                return true;
            }
        }
        if (!ReadSome(Left(deadline)))
            return false;
    }
}

// False at the end of the output (ended is set then) or of the time.
bool EngineDriver::ReadSome(std::chrono::milliseconds timeout) {
    pollfd ready{pipe, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (polled < 0 && errno == EINTR)
        return true;
    if (polled <= 0)
        return false;
    std::array<char, 4096> buffer{};
    const ssize_t read = ::read(pipe, buffer.data(), buffer.size());
    if (read < 0 && errno == EINTR)
        return true;
    if (read <= 0) {
        ended = true;
        return false;
    }
    output.append(buffer.data(), static_cast<std::size_t>(read));
    return true;
}

void EngineDriver::Kill() {
    if (pid <= 0 || reaped)
        return;
    ::kill(pid, SIGKILL);
    Reap();
}

int EngineDriver::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (ReadSome(Left(deadline))) {
    }
    // A driver that closed its output is ending; one that did not within the time is stopped.
    if (ended)
        Reap();
    else
        Kill();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EngineDriver::Reap() {
    if (reaped)
        return;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
}

} // namespace E2e
