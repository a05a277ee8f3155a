#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// A window as the window manager shows it: its inner area on the screen and what its frame adds on each side.
struct DesktopWindow {
    std::string id;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int frameLeft = 0;
    int frameRight = 0;
    int frameTop = 0;
    int frameBottom = 0;

    int FrameX() const { return x - frameLeft; }
    int FrameY() const { return y - frameTop; }
    int FrameRight() const { return x + width + frameRight; }    // one past the frame's last column
    int FrameBottom() const { return y + height + frameBottom; } // one past the frame's last row
};

// A virtual X display (Xvfb, listening on no network) of the given size with a window manager (openbox) on
// it, for the life of the object: windows get frames and focus as on an operator's desktop. Programs are
// started on it and its windows are read and closed with xdotool and xwininfo, as a person would.
class VirtualDesktop {
public:
    VirtualDesktop(int width, int height);
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // Empty when the display and its window manager run; otherwise why not.
    const std::string& Error() const { return error; }
    const std::string& Display() const { return display; }

    // Starts `program` on this display (Qt on xcb, no session bus) in its own folder, SIGTERM, SIGINT and
    // SIGHUP at their default handling; returns its process id, -1 on failure.
    pid_t Start(const std::string& program) const;
    // The first visible window whose title matches the pattern (as xdotool search --name takes it).
    std::optional<DesktopWindow> WaitForWindow(const std::string& titlePattern,
                                               std::chrono::milliseconds timeout) const;
    std::optional<DesktopWindow> Read(const std::string& id) const;
    // The window that has the focus, and the windows from the bottom of the stack to the top.
    std::string ActiveWindow() const;
    std::vector<std::string> Stack() const;
    // Asks the window to close, as its close button does.
    void Close(const std::string& id) const;
    // A picture of the whole screen (PNG).
    bool Screenshot(const std::string& path) const;
    // Runs a shell command with DISPLAY set to this desktop.
    std::string Run(const std::string& command) const;

private:
    pid_t server = -1;
    pid_t manager = -1;
    std::string display;
    std::string error;
};

// Waits up to the time for the process to end (reaping it); kills it when it does not. True when it ended.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout);

// Asks `done` again every 50 ms until it holds or the time is up; true when it held. What a desktop test
// waits for (a window, a file, a log line) comes from another process, which tells nothing when it is there.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace TestSupport
