// The real program on a virtual desktop with a window manager, started and closed as an operator would:
// where its main and log windows open, frames included, across restarts and on a smaller screen.

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::DesktopWindow;
using TestSupport::VirtualDesktop;

constexpr char MainTitle[] = "^Brell - Korvane - ";
constexpr char LogTitle[] = "^Korvane Log$";

// The settings file's "Window" keys, read without the program's own ini code.
std::map<std::string, int> WindowKeys(const std::string& path) {
    std::map<std::string, int> keys;
    std::istringstream lines(TestSupport::ReadFile(path));
    std::string line, section;
    while (std::getline(lines, line)) {
        if (line.starts_with('['))
            section = line;
        else if (section == "[Window]" && line.find('=') != std::string::npos)
            keys[line.substr(0, line.find('='))] = std::atoi(line.c_str() + line.find('=') + 1);
    }
    return keys;
}

std::string Describe(const DesktopWindow& w) {
    return "frame at " + std::to_string(w.FrameX()) + "," + std::to_string(w.FrameY()) + " to " +
           std::to_string(w.FrameRight()) + "," + std::to_string(w.FrameBottom()) + ", inside " +
           std::to_string(w.width) + "x" + std::to_string(w.height);
}

// The program copied into a folder of its own, as an installation holds it, with the update check off (the
// machine has no network) and the log window left open.
class WindowPlacementTest : public testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(KORVANE_PROGRAM, program);
        TestSupport::WriteFile(settings, "[APPLICATION]\nupdate_check_frequency=4\nview_log=1\n");
    }

    // One start of the program: both windows read once shown, then the main window closed as its close button
    // does, and the program waited for.
    struct Seen {
        std::optional<DesktopWindow> main;
        std::optional<DesktopWindow> log;
        std::string active;
        std::vector<std::string> stack;
    };
    Seen StartAndClose(const VirtualDesktop& desktop, const std::string& screenshot = {}) {
        Seen seen;
        const pid_t pid = desktop.Start(program);
        seen.main = desktop.WaitForWindow(MainTitle, 30s);
        seen.log = desktop.WaitForWindow(LogTitle, 30s);
        if (seen.main && seen.log) {
            // Let the window manager settle the focus and the stack.
            std::this_thread::sleep_for(500ms);
            seen.main = desktop.Read(seen.main->id);
            seen.log = desktop.Read(seen.log->id);
            seen.active = desktop.ActiveWindow();
            seen.stack = desktop.Stack();
            if (!screenshot.empty())
                desktop.Screenshot(screenshot);
            desktop.Close(seen.main->id);
        }
        EXPECT_TRUE(TestSupport::WaitForExit(pid, 60s)) << "the program did not end when its window closed";
        return seen;
    }

    static void ExpectWholeOnScreen(const DesktopWindow& w, int width, int height, const char* which) {
        EXPECT_GE(w.FrameX(), 0) << which << ": " << Describe(w);
        EXPECT_GE(w.FrameY(), 0) << which << ": " << Describe(w);
        EXPECT_LE(w.FrameRight(), width) << which << ": " << Describe(w);
        EXPECT_LE(w.FrameBottom(), height) << which << ": " << Describe(w);
    }

    TestSupport::TempDir folder;
    const std::string program = folder.File("korvane");
    const std::string settings = folder.File("korvane.ini");
};

// Each start puts both windows back exactly where the last one left them, frame included: the frame's
// corner is what the settings hold, never the inner corner (which would creep up by the title bar at every
// start). The log window, placed beside the main one, ends with its frame inside the screen, and it opens in
// front of the main window, which keeps the focus.
TEST_F(WindowPlacementTest, RestartsPutBothWindowsBackWhereTheyWere) {
    const VirtualDesktop desktop(1600, 1000);
    ASSERT_EQ(desktop.Error(), "");
    TestSupport::WriteFile(settings, "[APPLICATION]\nupdate_check_frequency=4\nview_log=1\n[Window]\n"
                                     "Main_Top=200\nMain_Left=300\nMain_Height=641\nMain_Width=1019\n");
    std::map<std::string, int> before = WindowKeys(settings);
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const Seen seen = StartAndClose(desktop);
        ASSERT_TRUE(seen.main && seen.log);
        EXPECT_EQ(seen.main->FrameX(), 300) << Describe(*seen.main);
        EXPECT_EQ(seen.main->FrameY(), 200) << Describe(*seen.main);
        EXPECT_EQ(seen.main->width, 1019);
        EXPECT_EQ(seen.main->height, 641);
        ExpectWholeOnScreen(*seen.log, 1600, 1000, "log");
        EXPECT_EQ(seen.active, seen.main->id) << "the main window keeps the focus";
        ASSERT_FALSE(seen.stack.empty());
        EXPECT_EQ(seen.stack.back(), seen.log->id) << "the log window is on top";
        const std::map<std::string, int> after = WindowKeys(settings);
        if (start > 1) {
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(after.at("Main_Top"), 200);
        EXPECT_EQ(after.at("Main_Left"), 300);
        EXPECT_EQ(after.at("Log_Left") + after.at("Log_Width") + seen.log->frameLeft + seen.log->frameRight,
                  seen.log->FrameRight());
        before = after;
    }
}

// Placements saved on a large screen, and the main window's own size, open whole on an 800x600 screen: the
// status bars and the right-hand columns are on it, and so is all of the log window.
TEST_F(WindowPlacementTest, PlacementsFromALargerScreenOpenWholeOnASmallOne) {
    TestSupport::WriteFile(settings, "[APPLICATION]\nupdate_check_frequency=4\nview_log=1\n[Window]\n"
                                     "Main_Top=300\nMain_Left=500\nMain_Height=641\nMain_Width=1019\n"
                                     "Log_Top=0\nLog_Left=624\nLog_Height=561\nLog_Width=976\n");
    const VirtualDesktop desktop(800, 600);
    ASSERT_EQ(desktop.Error(), "");
    const char* shots = std::getenv("KORVANE_SCREENSHOT_DIR");
    const Seen seen = StartAndClose(desktop, shots ? std::string(shots) + "/desktop-800x600.png" : "");
    ASSERT_TRUE(seen.main && seen.log);
    ExpectWholeOnScreen(*seen.main, 800, 600, "main");
    ExpectWholeOnScreen(*seen.log, 800, 600, "log");
    const std::map<std::string, int> after = WindowKeys(settings);
    EXPECT_LE(after.at("Main_Width"), 800);
    EXPECT_LE(after.at("Log_Left") + after.at("Log_Width"), 800);
}

} // namespace
