#pragma once

#include <functional>
#include <string>

namespace TestSupport {

// A named pipe that nobody writes to: a reader that opens it waits for ever. Removed at the end.
class NamedPipe {
public:
    // Throws when the pipe cannot be made.
    explicit NamedPipe(std::string path);
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::string& Path() const { return path; }
    // Runs the call and says whether it returned within seconds. A call still waiting on the pipe by then is
    // released (the pipe is opened for writing and closed again), so a fault fails the test instead of
    // hanging it.
    bool ReturnsPromptly(const std::function<void()>& call) const;

private:
    std::string path;
};

} // namespace TestSupport
