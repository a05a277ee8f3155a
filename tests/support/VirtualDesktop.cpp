#include "tests/support/VirtualDesktop.h"

#include "tests/support/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace TestSupport {

namespace {

using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            int keepFd = -1) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (const std::string& setting : environment)
        putenv(const_cast<char*>(setting.c_str()));
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void Stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!WaitForExit(pid, 5s))
        waitpid(pid, nullptr, 0);
    pid = -1;
}

// Xvfb writes the number of the display it found free, then a line feed.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0)
            continue;
        char c = 0;
        if (read(fd, &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    return number;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

VirtualDesktop::VirtualDesktop(int width, int height) {
    int ends[2];
    if (pipe(ends) != 0) {
        error = "cannot make a pipe";
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server =
        Spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {},
              ends[1]);
    close(ends[1]);
    const std::string number = ReadDisplayNumber(ends[0]);
    close(ends[0]);
    if (number.empty()) {
        error = "Xvfb did not start";
        return;
    }
    display = ":" + number;
    manager = Spawn({"openbox"}, {"DISPLAY=" + display});
    // On a loaded machine openbox now and then ends while it starts: it gets a few more tries.
    int ended = 0;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        if (Run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos)
            return;
        if (ended < 3 && waitpid(manager, nullptr, WNOHANG) == manager) {
            ++ended;
            manager = Spawn({"openbox"}, {"DISPLAY=" + display});
        }
        std::this_thread::sleep_for(100ms);
    }
    error = "the window manager did not start (it ended " + std::to_string(ended) + " times)";
}

VirtualDesktop::~VirtualDesktop() {
    Stop(manager);
    Stop(server);
}

std::string VirtualDesktop::Run(const std::string& command) const {
    return RunCommand("DISPLAY=" + display + " " + command).output;
}

pid_t VirtualDesktop::Start(const std::string& program) const {
    const std::string folder = std::filesystem::path(program).parent_path().string();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(folder.c_str()) != 0)
        _exit(126);
    // As when an operator starts the program, whatever the test inherited (a shell's background job ignores
    // SIGINT).
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    // This desktop has no session bus. Without one named, D-Bus tries to launch one for the display (a daemon
    // that would outlive the test where dbus-launch is installed), and Qt's D-Bus thread keeps what it read
    // of the attempt when the program ends, which the sanitizer build reports as a leak.
    execl("/usr/bin/env", "env", ("DISPLAY=" + display).c_str(), "QT_QPA_PLATFORM=xcb",
          "DBUS_SESSION_BUS_ADDRESS=disabled:", program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

std::optional<DesktopWindow> VirtualDesktop::WaitForWindow(const std::string& titlePattern,
                                                           std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::istringstream ids(Run("xdotool search --onlyvisible --name " + ShellQuote(titlePattern)));
        if (std::string id; std::getline(ids, id) && !id.empty()) {
            // Read once the window manager has framed it: the frame's extents are set by then.
            if (auto window = Read(id); window && (window->frameTop > 0 || window->frameLeft > 0))
                return window;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

std::optional<DesktopWindow> VirtualDesktop::Read(const std::string& id) const {
    DesktopWindow window;
    window.id = id;
    std::istringstream info(Run("xwininfo -id " + id));
    bool any = false;
    for (std::string line; std::getline(info, line);) {
        const auto value = [&](const char* label, int& into) {
            if (const auto at = line.find(label); at != std::string::npos) {
                into = std::atoi(line.c_str() + at + std::string(label).size());
                any = true;
            }
        };
        value("Absolute upper-left X:", window.x);
        value("Absolute upper-left Y:", window.y);
        value("Width:", window.width);
        value("Height:", window.height);
    }
    if (!any)
        return std::nullopt;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const std::string extents = Run("xprop -id " + id + " _NET_FRAME_EXTENTS");
    if (const auto at = extents.find('='); at != std::string::npos) {
        std::istringstream numbers(extents.substr(at + 1));
        char comma = 0;
        numbers >> window.frameLeft >> comma >> window.frameRight >> comma >> window.frameTop >> comma >>
            window.frameBottom;
    }
    return window;
}

std::string VirtualDesktop::ActiveWindow() const {
    return Trimmed(Run("xdotool getactivewindow"));
}

std::vector<std::string> VirtualDesktop::Stack() const {
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0x600007"
    std::vector<std::string> ids;
    const std::string list = Run("xprop -root _NET_CLIENT_LIST_STACKING");
    std::istringstream words(list.substr(std::min(list.size(), list.find('#') + 1)));
    for (std::string word; words >> word;) {
        if (!word.empty() && word.back() == ',')
            word.pop_back();
        ids.push_back(std::to_string(std::strtoul(word.c_str(), nullptr, 16)));
    }
    return ids;
}

// Through the window manager, as its close button does: it sends the window WM_DELETE_WINDOW.
void VirtualDesktop::Close(const std::string& id) const {
    Run("wmctrl -i -c " + id);
}

bool VirtualDesktop::Screenshot(const std::string& path) const {
    return RunCommand("DISPLAY=" + display + " import -window root " + ShellQuote(path)).exitCode == 0;
}

} // namespace TestSupport
