#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace E2e {

// The engine driver (tests/e2e/driver) running as a child process, its standard output and error read
// through a pipe. The destructor kills a driver that still runs and waits for it, so no child outlives a
// test.
class EngineDriver {
public:
    // Starts the driver with the arguments; throws std::runtime_error when it cannot be started.
    explicit EngineDriver(const std::vector<std::string>& arguments);
    ~EngineDriver();
    EngineDriver(const EngineDriver&) = delete;
    EngineDriver& operator=(const EngineDriver&) = delete;

    // Reads the output until a line equal to `line` has come, the driver has closed its output, or the time
    // has passed; true for the line.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);
    // SIGKILL, then waits for the child.
    void Kill();
    // Reads the rest of the output and waits for the child to end: its exit status, or -1 when it was
    // killed by a signal or did not end within the time (it is killed then).
    int Wait(std::chrono::milliseconds timeout);

    const std::string& Output() const { return output; }

private:
    bool ReadSome(std::chrono::milliseconds timeout);
    void Reap();

    pid_t pid = -1;
    int pipe = -1;
    int status = 0;
    bool reaped = false;
    bool ended = false;
    std::string output;
    std::size_t scanned = 0;
};

} // namespace E2e
