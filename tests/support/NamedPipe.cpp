#include "tests/support/NamedPipe.h"

#include <chrono>
#include <future>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

NamedPipe::NamedPipe(std::string pipePath) : path(std::move(pipePath)) {
    if (mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("Cannot make the named pipe " + path);
}

NamedPipe::~NamedPipe() {
    unlink(path.c_str());
}

bool NamedPipe::ReturnsPromptly(const std::function<void()>& call) const {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        done.get();
        return true;
    }
    // A reader waits in its open: a writer that comes and goes lets it open and then read the end.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            close(writer);
    }
    done.get();
    return false;
}

} // namespace TestSupport
