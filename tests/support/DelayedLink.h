#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <time.h>

namespace TestSupport {

// A slow network link of a benchmark's own, for a kernel without netem: a network namespace that this object
// makes and removes, reached from here through two tun devices, one on each side, with a relay thread between
// them that holds every packet for the delay before passing it on (in both directions, so a round trip takes
// twice the delay). Nothing else is routed: the namespace has no other interface, and only its own address
// is reached through the link.
//
// Needs root (network namespaces, /dev/net/tun) and the ip command (iproute2). Servers started inside the
// namespace (`CommandPrefix()` in front of their start command) listen on `Address()`, and whatever connects
// to that address from here goes over the link. The link's two addresses are the process's own (in
// 198.18.0.0/15, the range kept for benchmarks), so that tests running at the same time, one link each, do
// not meet.
class DelayedLink {
public:
    explicit DelayedLink(std::chrono::milliseconds delay);
    ~DelayedLink();
    DelayedLink(const DelayedLink&) = delete;
    DelayedLink& operator=(const DelayedLink&) = delete;

    // Whether the link is up; otherwise Fault() says why.
    bool Up() const { return fault.empty(); }
    const std::string& Fault() const { return fault; }
    // The address inside the namespace.
    static std::string Address();
    // Runs a shell command inside the namespace: "ip netns exec <name> ".
    std::string CommandPrefix() const;
    // The CPU seconds the relay thread has spent so far: this process's, though it stands for the network.
    double RelayCpuSeconds() const;

private:
    void SetUp();
    void Relay();
    void TearDown();

    const std::chrono::milliseconds delay;
    const std::string name;  // of the namespace
    const std::string outer; // tun device here
    const std::string inner; // tun device in the namespace
    int outerFd = -1;
    int innerFd = -1;
    bool namespaceMade = false;
    std::string fault;
    std::atomic<bool> stopping{false};
    std::thread relay;
    std::optional<clockid_t> relayClock; // the relay thread's CPU clock
};

} // namespace TestSupport
