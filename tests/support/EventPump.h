#pragma once

#include "app/Dispatcher.h"

#include <chrono>
#include <functional>

namespace TestSupport {

// The headless GUI thread of a test: installs a dispatcher owned by the test's thread for its lifetime, so
// workers' hand-overs run only when the test pumps, exactly as they would inside the Qt event loop.
class EventPump {
public:
    EventPump() { App::SetDispatcher(&dispatcher); }
    ~EventPump() { App::SetDispatcher(nullptr); }
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    std::size_t ProcessEvents() { return dispatcher.ProcessEvents(); }
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return dispatcher.WaitUntil(done, timeout);
    }
    App::Dispatcher& Get() { return dispatcher; }

private:
    App::Dispatcher dispatcher;
};

} // namespace TestSupport
