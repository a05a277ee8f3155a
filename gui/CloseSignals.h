#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace Gui {

// Turns the signals that ask a program to close (SIGTERM, SIGINT, SIGHUP) into a call on the GUI thread, from
// the event loop, so that the program closes as its window's close does. The signal handler only writes the
// signal's number into a pipe (write is safe there; nothing else is done in the handler), which a socket
// notifier reads. One object at a time, made on the GUI thread; while it lives a signal no longer ends the
// process, and the handling the signals had before comes back when it goes, unless the program is ending
// (IgnoreUntilExit). A signal that was ignored when the program started (nohup) is left ignored.
class CloseSignals {
public:
    using Handler = std::function<void(int signal)>;

    // When the pipe cannot be made the signals keep their handling (they end the process).
    explicit CloseSignals(Handler handler);
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    // The program is ending: from now on these signals are ignored, also once this object has gone, and the
    // handler is never called again. What the program still does (its window's teardown writes the settings
    // and the log's last line) is never cut short, and a late signal cannot turn a normal exit into a kill.
    void IgnoreUntilExit();

    // "SIGTERM", "SIGINT", "SIGHUP", else "signal " and the number.
    static std::string Name(int signal);

private:
    static constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

    void Read();

    Handler handler;
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previous[std::size(Signals)] = {};
    bool replaced[std::size(Signals)] = {};
    bool ignoring = false;
    std::unique_ptr<QSocketNotifier> notifier;
};

} // namespace Gui
