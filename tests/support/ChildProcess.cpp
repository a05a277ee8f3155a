#include "tests/support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace TestSupport {

namespace {

void CloseIfOpen(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::runtime_error("Unable to write to a child process");
        done += static_cast<size_t>(written);
    }
}

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ChildProcess::ChildProcess(const std::function<int(const std::function<void()>& signal)>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("Unable to make a pipe");
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("Unable to fork");
    if (pid == 0) {
        close(pipeEnds[0]);
        const int signalWrite = pipeEnds[1];
        int code = 125;
        try {
            code = work([signalWrite] {
                const char mark = '!';
                (void)!write(signalWrite, &mark, 1);
            });
        } catch (...) {
        }
        _exit(code);
    }
    close(pipeEnds[1]);
    signalPipe = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
    if (!reaped)
        Kill();
    CloseIfOpen(signalPipe);
}

bool ChildProcess::WaitForSignal(std::chrono::milliseconds timeout) {
    pollfd ready{signalPipe, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char mark = 0;
    return read(signalPipe, &mark, 1) == 1;
}

void ChildProcess::Kill() {
    if (reaped)
        return;
    kill(pid, SIGKILL);
    Wait();
}

int ChildProcess::Wait() {
    if (!reaped) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
        exitCode = ExitCodeOf(status);
    }
    return exitCode;
}

ShellSession::ShellSession(const std::string& dbPath) {
    int toShell[2];
    int fromShell[2];
    if (pipe(toShell) != 0 || pipe(fromShell) != 0)
        throw std::runtime_error("Unable to make a pipe");
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("Unable to fork");
    if (pid == 0) {
        dup2(toShell[0], STDIN_FILENO);
        dup2(fromShell[1], STDOUT_FILENO);
        dup2(fromShell[1], STDERR_FILENO);
        for (const int fd : {toShell[0], toShell[1], fromShell[0], fromShell[1]})
            close(fd);
        execlp("sqlite3", "sqlite3", "-batch", dbPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toShell[0]);
    close(fromShell[1]);
    input = toShell[1];
    output = fromShell[0];
}

ShellSession::~ShellSession() {
    // At the end of its input the shell closes the file, which rolls back an open transaction.
    CloseIfOpen(input);
    int status = 0;
    waitpid(pid, &status, 0);
    CloseIfOpen(output);
}

std::string ShellSession::Run(const std::string& sql) {
    const std::string mark = "-- done " + std::to_string(++marks) + " --";
    WriteAll(input, sql + "\nselect '" + mark + "';\n");
    std::string printed;
    char chunk[4096];
    while (printed.find(mark + "\n") == std::string::npos) {
        const ssize_t got = read(output, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("The sqlite3 shell ended: " + printed);
        printed.append(chunk, static_cast<size_t>(got));
    }
    return printed.substr(0, printed.find(mark + "\n"));
}

} // namespace TestSupport
