#include "gui/CloseSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace Gui {

namespace {

// Where the handler writes; a signal handler can reach nothing else. -1 while no object handles the signals.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

void OnSignal(int signal) {
    const int savedErrno = errno;
    const int pipe = signalPipe.load();
    if (pipe >= 0) {
        const auto number = static_cast<unsigned char>(signal);
        // A full pipe drops the signal: enough of them are waiting to be read.
        [[maybe_unused]] const ssize_t written = ::write(pipe, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

CloseSignals::CloseSignals(Handler onSignal) : handler(std::move(onSignal)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    signalPipe.store(writeEnd);
    notifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { Read(); });
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Signals); ++i) {
        // A signal the program was started with ignored (nohup) stays ignored: whoever started it asked so.
        if (sigaction(Signals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
            continue;
        replaced[i] = sigaction(Signals[i], &action, nullptr) == 0;
    }
}

CloseSignals::~CloseSignals() {
    if (readEnd < 0)
        return;
    // First, so that a handler still running cannot write into a descriptor that is closed and reused.
    signalPipe.store(-1);
    for (std::size_t i = 0; i < std::size(Signals); ++i) {
        if (replaced[i] && !ignoring)
            sigaction(Signals[i], &previous[i], nullptr);
    }
    notifier.reset();
    ::close(readEnd);
    ::close(writeEnd);
}

// The handler gives way to SIG_IGN in one call, so no signal meets the default handling in between.
void CloseSignals::IgnoreUntilExit() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(Signals); ++i) {
        if (replaced[i])
            sigaction(Signals[i], &ignore, nullptr);
    }
    ignoring = true;
    notifier.reset();
}

std::string CloseSignals::Name(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

// One read at a time: the notifier comes again while more waits, so a storm of signals cannot hold the
// event loop here.
void CloseSignals::Read() {
    unsigned char numbers[16];
    const ssize_t count = ::read(readEnd, numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i)
        handler(numbers[i]);
}

} // namespace Gui
