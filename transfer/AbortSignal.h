#pragma once

#include <atomic>

namespace App {

// Tells a running request, from any thread, to end at once. The request checks the flag between its steps,
// and it waits for its sockets together with the signal's file descriptor, so a request that waits on a
// server that does not answer (a connection that is not taken, a reply that does not come) wakes the moment
// the signal is raised instead of at libcurl's next progress call, up to a second later. Raise is
// thread-safe; Reset only while no request watches the signal.
class AbortSignal {
public:
    AbortSignal();
    ~AbortSignal();
    AbortSignal(const AbortSignal&) = delete;
    AbortSignal& operator=(const AbortSignal&) = delete;

    void Raise();
    bool IsRaised() const { return raised.load(); }
    explicit operator bool() const { return IsRaised(); }
    void Reset();
    // Readable once the signal is raised; -1 when the system gave no descriptor, and then a request notices
    // the signal only at its next step.
    int WakeDescriptor() const { return wakeFd; }

private:
    std::atomic<bool> raised{false};
    const int wakeFd;
};

} // namespace App
