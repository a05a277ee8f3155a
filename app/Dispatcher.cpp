#include "app/Dispatcher.h"

#include <atomic>

namespace App {

namespace {

std::atomic<Dispatcher*> current{nullptr};

// Bounds each wait so that a condition changed without a Notify is still seen.
constexpr auto PollInterval = std::chrono::milliseconds(10);

} // namespace

Dispatcher::Dispatcher(Wake wakeCallback)
    : guiThread(std::this_thread::get_id()), wake(std::move(wakeCallback)) {}

void Dispatcher::Synchronize(const std::function<void()>& fn) {
    if (IsGuiThread()) {
        fn();
        return;
    }
    Call call;
    call.fn = &fn;
    std::unique_lock lock(mutex);
    calls.push_back(&call);
    queued.notify_all();
    lock.unlock();
    if (wake)
        wake();
    lock.lock();
    finished.wait(lock, [&] { return call.done; });
    if (call.error)
        std::rethrow_exception(call.error);
}

std::size_t Dispatcher::ProcessEvents() {
    std::size_t count = 0;
    std::unique_lock lock(mutex);
    while (!calls.empty()) {
        Call* call = calls.front();
        calls.pop_front();
        lock.unlock();
        try {
            (*call->fn)();
        } catch (...) {
            call->error = std::current_exception();
        }
        lock.lock();
        call->done = true;
        finished.notify_all();
        ++count;
    }
    return count;
}

bool Dispatcher::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = timeout == std::chrono::milliseconds::max()
                              ? std::chrono::steady_clock::time_point::max()
                              : start + timeout;
    while (true) {
        ProcessEvents();
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::unique_lock lock(mutex);
        const unsigned long seen = notifications;
        const auto until = std::min(deadline, now + PollInterval);
        queued.wait_until(lock, until, [&] { return !calls.empty() || notifications != seen; });
    }
}

void Dispatcher::Notify() {
    std::lock_guard lock(mutex);
    ++notifications;
    queued.notify_all();
}

void SetDispatcher(Dispatcher* dispatcher) {
    current.store(dispatcher);
}

Dispatcher* GetDispatcher() {
    return current.load();
}

void Synchronize(const std::function<void()>& fn) {
    if (Dispatcher* dispatcher = current.load())
        dispatcher->Synchronize(fn);
    else
        fn();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (Dispatcher* dispatcher = current.load())
        return dispatcher->WaitUntil(done, timeout);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::min<std::chrono::milliseconds>(timeout, std::chrono::hours(24 * 365));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void NotifyDispatcher() {
    if (Dispatcher* dispatcher = current.load())
        dispatcher->Notify();
}

} // namespace App
