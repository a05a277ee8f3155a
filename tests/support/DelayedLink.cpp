#include "tests/support/DelayedLink.h"

#include "tests/support/Shell.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <vector>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t MaxPacket = 65536;

// Host 1 (this side) or 2 (the namespace) of the process's four addresses in 198.18.0.0/15.
std::string LinkAddress(unsigned host) {
    const unsigned value = static_cast<unsigned>(getpid()) % 32768 * 4 + host;
    return "198." + std::to_string(18 + (value >> 16)) + "." + std::to_string((value >> 8) & 0xff) + "." +
           std::to_string(value & 0xff);
}

std::string OuterAddress() {
    return LinkAddress(1);
}

// A tun device of the name, without the packet-information header, read without blocking; -1 on failure.
int OpenTun(const std::string& device) {
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, device.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &request) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Packet {
    Clock::time_point due;
    std::vector<char> bytes;
};

// One direction of the link: what was read from one device, waiting to be written to the other.
struct Direction {
    int from;
    int to;
    std::deque<Packet> waiting;

    void ReadAll(std::chrono::milliseconds delay) {
        std::array<char, MaxPacket> buffer{};
        for (;;) {
            const ssize_t got = read(from, buffer.data(), buffer.size());
            if (got <= 0)
                return;
            waiting.push_back({Clock::now() + delay, std::vector<char>(buffer.data(), buffer.data() + got)});
        }
    }

    // A packet the other side cannot take now is dropped, as a full link would.
    void WriteDue(Clock::time_point now) {
        while (!waiting.empty() && waiting.front().due <= now) {
            const std::vector<char>& bytes = waiting.front().bytes;
            [[maybe_unused]] const ssize_t written = write(to, bytes.data(), bytes.size());
            waiting.pop_front();
        }
    }
};

} // namespace

DelayedLink::DelayedLink(std::chrono::milliseconds delay)
    : delay(delay), name("kvlink" + std::to_string(getpid())), outer("kvlo" + std::to_string(getpid())),
      inner("kvli" + std::to_string(getpid())) {
    SetUp();
    if (!Up()) {
        TearDown();
        return;
    }
    relay = std::thread([this] { Relay(); });
    if (clockid_t clock{}; pthread_getcpuclockid(relay.native_handle(), &clock) == 0)
        relayClock = clock;
}

DelayedLink::~DelayedLink() {
    TearDown();
}

std::string DelayedLink::Address() {
    return LinkAddress(2);
}

std::string DelayedLink::CommandPrefix() const {
    return "ip netns exec " + ShellQuote(name) + " ";
}

void DelayedLink::SetUp() {
    if (geteuid() != 0) {
        fault = "the delayed link needs root";
        return;
    }
    if (RunCommand("command -v ip >/dev/null").exitCode != 0) {
        fault = "the ip command is missing (Debian package iproute2)";
        return;
    }
    const CommandResult made = RunCommand("ip netns add " + ShellQuote(name));
    if (made.exitCode != 0) {
        fault = "cannot make a network namespace: " + made.output;
        return;
    }
    namespaceMade = true;
    outerFd = OpenTun(outer);
    innerFd = OpenTun(inner);
    if (outerFd < 0 || innerFd < 0) {
        fault = "cannot make a tun device (/dev/net/tun)";
        return;
    }
    const std::string ns = "ip -n " + ShellQuote(name) + " ";
    const std::string steps[] = {
        "ip link set " + inner + " netns " + ShellQuote(name),
        "ip addr add " + OuterAddress() + " peer " + Address() + " dev " + outer,
        "ip link set " + outer + " up",
        ns + "link set lo up",
        ns + "addr add " + Address() + " peer " + OuterAddress() + " dev " + inner,
        ns + "link set " + inner + " up",
    };
    for (const std::string& step : steps) {
        const CommandResult result = RunCommand(step);
        if (result.exitCode != 0) {
            fault = "cannot set the link up (" + step + "): " + result.output;
            return;
        }
    }
}

double DelayedLink::RelayCpuSeconds() const {
    timespec used{};
    if (!relayClock || clock_gettime(*relayClock, &used) != 0)
        return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

void DelayedLink::Relay() {
    Direction out{outerFd, innerFd, {}};
    Direction back{innerFd, outerFd, {}};
    while (!stopping) {
        auto next = Clock::now() + std::chrono::milliseconds(50);
        for (const Direction* direction : {&out, &back})
            if (!direction->waiting.empty())
                next = std::min(next, direction->waiting.front().due);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        std::array<pollfd, 2> fds{pollfd{outerFd, POLLIN, 0}, pollfd{innerFd, POLLIN, 0}};
        poll(fds.data(), fds.size(),
             static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
        out.ReadAll(delay);
        back.ReadAll(delay);
        const auto now = Clock::now();
        out.WriteDue(now);
        back.WriteDue(now);
    }
}

void DelayedLink::TearDown() {
    stopping = true;
    if (relay.joinable())
        relay.join();
    for (int* fd : {&outerFd, &innerFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (namespaceMade)
        RunCommand("ip netns del " + ShellQuote(name));
    namespaceMade = false;
}

} // namespace TestSupport
