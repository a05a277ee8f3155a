// The real program on an 800x600 virtual desktop whose run stops because the server cannot be reached: the
// window, with the reason in its status bar, stays whole on the screen (the picture shows the lists keeping
// their rows beside a reason cut to a few lines).

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "tests/support/VirtualDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char MainTitle[] = "^Brell - Korvane - ";

bool LogHolds(const std::string& log, const std::string& text, std::chrono::milliseconds timeout) {
    return TestSupport::WaitFor(
        [&] { return fs::exists(log) && TestSupport::ReadFile(log).find(text) != std::string::npos; },
        timeout);
}

// An installation's folder: the program, its settings (no update check) and one project, auto-processing
// every second a survey folder whose server no longer answers.
TEST(RunStopPanel, AServerThatCannotBeReachedLeavesTheWindowWholeOnASmallScreen) {
    const TestSupport::TempDir folder;
    const std::string program = folder.File("korvane");
    fs::copy_file(KORVANE_PROGRAM, program);
    const std::string survey = folder.File("survey");
    fs::create_directories(survey + "/Other");
    TestSupport::WriteFile(survey + "/Other/observer-notes.txt", "notes\n");
    TestSupport::WriteFile(folder.File("korvane.ini"),
                           "[APPLICATION]\nupdate_check_frequency=4\ncurrent_project=Survey\n");
    fs::create_directories(folder.File("Project"));
    fs::permissions(folder.File("Project"), fs::perms::owner_all);
    TestSupport::WriteFile(
        folder.File("Project/Survey.kvnproj"),
        "[MAIN]\nproject_root_dir=" + survey +
            "\n[FTP]\ntype=0\nsetup=2\nhost=127.0.0.1\nport=" + std::to_string(TestSupport::ClosedPort()) +
            "\nuser=survey\npwd=\n[PROCESS]\nauto_process=1\nauto_process_time_secs=1\n"
            "other_run_upload=1\n");
    fs::permissions(folder.File("Project/Survey.kvnproj"), fs::perms::owner_read | fs::perms::owner_write);

    const TestSupport::VirtualDesktop desktop(800, 600);
    ASSERT_EQ(desktop.Error(), "");
    const pid_t pid = desktop.Start(program);
    const auto main = desktop.WaitForWindow(MainTitle, 30s);
    ASSERT_TRUE(main);
    EXPECT_TRUE(LogHolds(folder.File("_kvn_log.txt"), "Unable to reach the server", 60s))
        << TestSupport::ReadFile(folder.File("_kvn_log.txt"));
    // The picture only: the status bar is drawn once the run's end has been handled.
    std::this_thread::sleep_for(500ms);
    if (const char* shots = std::getenv("KORVANE_SCREENSHOT_DIR"))
        desktop.Screenshot(std::string(shots) + "/desktop-800x600-run-stopped.png");
    const auto seen = desktop.Read(main->id);
    ASSERT_TRUE(seen);
    EXPECT_GE(seen->FrameX(), 0);
    EXPECT_GE(seen->FrameY(), 0);
    EXPECT_LE(seen->FrameRight(), 800);
    EXPECT_LE(seen->FrameBottom(), 600);
    desktop.Close(main->id);
    EXPECT_TRUE(TestSupport::WaitForExit(pid, 60s)) << "the program did not end when its window closed";
}

} // namespace
