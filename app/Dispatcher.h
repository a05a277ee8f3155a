#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace App {

// Carries blocking hand-overs from worker threads to the GUI thread (the thread that made the dispatcher).
// The GUI wakes it through its event loop; headless tests drive it by hand. Thread-safe.
class Dispatcher {
public:
    using Wake = std::function<void()>;

    // wake is called, on the queuing thread, each time a hand-over waits; it must make the GUI thread call
    // ProcessEvents soon.
    explicit Dispatcher(Wake wake = {});
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    bool IsGuiThread() const { return std::this_thread::get_id() == guiThread; }

    // Runs fn on the GUI thread and returns when it has run: at once on the GUI thread, otherwise queued
    // while the caller blocks. An exception of fn reaches the caller.
    void Synchronize(const std::function<void()>& fn);

    // GUI thread: runs the hand-overs queued so far; returns how many ran.
    std::size_t ProcessEvents();

    // GUI thread: keeps serving hand-overs until done() holds or the timeout passes; returns done().
    // This is how the GUI thread waits for a worker without deadlocking it.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

    // Any thread: makes a pending WaitUntil look at its condition again.
    void Notify();

private:
    struct Call {
        const std::function<void()>* fn = nullptr;
        std::exception_ptr error;
        bool done = false;
    };

    std::thread::id guiThread;
    Wake wake;
    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable finished;
    std::deque<Call*> calls;
    unsigned long notifications = 0;
};

// The dispatcher that Synchronize uses; nullptr (the default) runs hand-overs at once on the calling thread.
// Not owned.
void SetDispatcher(Dispatcher* dispatcher);
Dispatcher* GetDispatcher();

// The blocking hand-over to the GUI thread.
void Synchronize(const std::function<void()>& fn);

// Waits on the GUI thread for a worker's condition while serving its hand-overs.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

// Tells a waiting GUI thread that a worker's condition may have changed.
void NotifyDispatcher();

} // namespace App
