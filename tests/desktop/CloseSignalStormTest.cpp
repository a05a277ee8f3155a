// The real program on a virtual desktop, asked to close by a signal while more keep coming until it has
// ended: SIGTERM again and again, or SIGTERM, SIGHUP and SIGINT in turn, idle or while it sends a file. Just
// before, the operator has switched View, Log off with the log window's close box. The close runs to its end:
// the program exits normally, the log names one signal and ends with "Korvane closed.", the settings keep
// View, Log off, and a file that was being sent waits in the queue with nothing of it left on the server.

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "tests/support/VirtualDesktop.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::WaitFor;

constexpr char MainTitle[] = "^Brell - Korvane - ";
constexpr char LogTitle[] = "^Korvane Log$";

// The end of a child process, seen through a pidfd without reaping it.
class ProcessEnd {
public:
    // Through syscall: Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    explicit ProcessEnd(pid_t pid) : fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
    ~ProcessEnd() {
        if (fd >= 0)
            close(fd);
    }
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

    bool Within(std::chrono::milliseconds wait) const {
        pollfd end{fd, POLLIN, 0};
        return fd >= 0 && poll(&end, 1, static_cast<int>(wait.count())) == 1;
    }

private:
    const int fd;
};

// Sends the signals in turn, one at least every millisecond, until the process has ended (killed when it
// takes longer than `limit`); returns its wait status.
int SignalUntilEnded(pid_t pid, const std::vector<int>& signals, std::chrono::milliseconds limit) {
    const ProcessEnd end(pid);
    const auto until = std::chrono::steady_clock::now() + limit;
    for (std::size_t i = 0; !end.Within(1ms); ++i) {
        if (std::chrono::steady_clock::now() >= until) {
            kill(pid, SIGKILL);
            break;
        }
        kill(pid, signals[i % signals.size()]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The texts of the log's lines since the program last started, without their times and empty lines.
std::vector<std::string> LastStartsLog(const std::string& path) {
    std::vector<std::string> lines;
    for (std::string line : Utils::SplitString(TestSupport::ReadFile(path), '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t text = line.find(": ");
        if (text == std::string::npos || text + 2 == line.size())
            continue;
        if (line.substr(text + 2) == "Korvane started.")
            lines.clear();
        lines.push_back(line.substr(text + 2));
    }
    return lines;
}

// What an upload left on the server under a remote name, removed when the object goes.
class RemoteNames {
public:
    RemoteNames(const TestSupport::TestServer& server, std::string remote)
        : server(server), remote(std::move(remote)) {}
    ~RemoteNames() {
        std::error_code ignored;
        for (const char* suffix : {"", ".cs.txt", ".~uploading", ".~uploading.cs.txt"})
            fs::remove(server.LocalPath(remote + suffix), ignored);
    }
    RemoteNames(const RemoteNames&) = delete;
    RemoteNames& operator=(const RemoteNames&) = delete;

private:
    const TestSupport::TestServer& server;
    const std::string remote;
};

TEST(CloseSignalStorm, SignalsThatKeepComingWhileTheProgramClosesLetItEndNormally) {
    const auto server = TestSupport::FindTestServer("FTP");
    if (!server)
        GTEST_SKIP() << "No FTP test server; start one with scripts/test-servers.sh";
    const TestSupport::TempDir folder;
    const std::string idleSurvey = folder.File("idle");
    fs::create_directories(idleSurvey + "/Other");
    const std::string sendingSurvey = folder.File("sending");
    const std::string name = "closing_" + std::to_string(getpid()) + ".bin";
    const std::string remote = "/Other/" + name;
    const RemoteNames cleanUp(*server, remote);
    fs::create_directories(sendingSurvey + "/Other");
    TestSupport::WriteNoiseFile(sendingSurvey + "/Other/" + name, 256 << 20);

    const struct {
        const char* what;
        std::vector<int> signals;
        bool sending;
    } cases[] = {
        {"SIGTERM again and again, idle", {SIGTERM}, false},
        {"SIGTERM, SIGHUP and SIGINT in turn, idle", {SIGTERM, SIGHUP, SIGINT}, false},
        {"SIGTERM again and again, sending", {SIGTERM}, true},
        {"SIGTERM, SIGHUP and SIGINT in turn, sending", {SIGTERM, SIGHUP, SIGINT}, true},
    };
    const TestSupport::VirtualDesktop desktop(1024, 768);
    ASSERT_EQ(desktop.Error(), "");
    int round = 0;
    for (const auto& [what, signals, sending] : cases) {
        SCOPED_TRACE(what);
        // An installation of its own: the program, its settings (no update check, the log window shown) and
        // one project that auto-processes every second and uploads other files.
        const std::string app = folder.File("app" + std::to_string(++round));
        fs::create_directories(app + "/Project");
        fs::permissions(app + "/Project", fs::perms::owner_all);
        const std::string program = app + "/korvane";
        fs::copy_file(KORVANE_PROGRAM, program);
        TestSupport::WriteFile(
            app + "/korvane.ini",
            "[APPLICATION]\nupdate_check_frequency=4\ncurrent_project=Survey\nview_log=1\n");
        TestSupport::WriteFile(
            app + "/Project/Survey.kvnproj",
            "[MAIN]\nproject_root_dir=" + (sending ? sendingSurvey : idleSurvey) +
                "\n[FTP]\ntype=0\nsetup=2\nhost=" + server->host + "\nport=" + std::to_string(server->port) +
                "\nuser=" + server->user + "\npwd=" + server->password +
                "\n[PROCESS]\nauto_process=1\nauto_process_time_secs=1\nother_run_upload=1\n");
        fs::permissions(app + "/Project/Survey.kvnproj", fs::perms::owner_read | fs::perms::owner_write);

        const pid_t pid = desktop.Start(program);
        ASSERT_GT(pid, 0);
        const auto main = desktop.WaitForWindow(MainTitle, 30s);
        const auto log = desktop.WaitForWindow(LogTitle, 30s);
        if (!main || !log) {
            TestSupport::WaitForExit(pid, 0ms);
            FAIL() << "the program's windows did not show";
        }
        desktop.Close(log->id);
        const bool logHidden = WaitFor(
            [&] { return desktop.Run("xdotool search --onlyvisible --name '^Korvane Log$'").empty(); }, 20s);
        const fs::path uploading = server->LocalPath(remote + ".~uploading");
        const bool ready = logHidden && (!sending || WaitFor([&] { return fs::exists(uploading); }, 60s));
        if (!ready) {
            TestSupport::WaitForExit(pid, 0ms);
            FAIL() << (logHidden ? "the file was not sent" : "the log window stayed");
        }

        const int status = SignalUntilEnded(pid, signals, 90s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                    : "exit code " + std::to_string(WEXITSTATUS(status)));
        const std::vector<std::string> lines = LastStartsLog(app + "/_kvn_log.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Korvane closed.");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.starts_with("Signal SIG") &&
                                           line.ends_with(" received, Korvane is closing.");
                                }),
                  1);
        const std::string settings = TestSupport::ReadFile(app + "/korvane.ini");
        EXPECT_NE(settings.find("\nview_log=0\n"), std::string::npos) << settings;
        if (sending) {
            EXPECT_EQ(TestSupport::Shell(app + "/main_db.db", "select upload_status from upload_file;"),
                      "0\n");
            EXPECT_FALSE(fs::exists(uploading));
            EXPECT_FALSE(fs::exists(server->LocalPath(remote)));
        }
    }
}

} // namespace
