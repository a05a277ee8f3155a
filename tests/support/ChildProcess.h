#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace TestSupport {

// A function run in a child process made with fork, so that a test can kill it at any point of its work, as
// a crash or a user would. The child ends with _exit when the function returns and never runs the test
// framework's code. A child still running when the object goes is killed. Fork only from a test that has
// started no threads.
class ChildProcess {
public:
    // `work` calls its argument to tell the parent that it reached a point (see WaitForSignal); what it
    // returns is the child's exit code.
    explicit ChildProcess(const std::function<int(const std::function<void()>& signal)>& work);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True when the child signalled within the time; false when it ended or the time ran out first.
    bool WaitForSignal(std::chrono::milliseconds timeout);
    // SIGKILL, then waits for the child.
    void Kill();
    // The child's exit code; -1 when a signal ended it.
    int Wait();
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    int signalPipe = -1; // read end of the pipe the child signals through
    bool reaped = false;
    int exitCode = -1;
};

// An interactive sqlite3 shell on a database file in a process of its own, fed statement by statement:
// another program holding a lock on the file for as long as the test wants. The shell ends (rolling back
// what it left open) when the object goes.
class ShellSession {
public:
    explicit ShellSession(const std::string& dbPath);
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    // Runs sql and waits until the shell has done it; returns what it printed (errors included).
    std::string Run(const std::string& sql);

private:
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int marks = 0;
};

} // namespace TestSupport
