// The real program on a virtual desktop with a window manager, used from the keyboard alone from the moment
// it has started with its log window restored: the main window keeps the keyboard, so Alt+P opens its
// Project menu, and the New Project dialog takes a folder typed at once in its first field. The log window
// takes the keyboard when the operator asks for it with View, Log.

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::VirtualDesktop;
using TestSupport::WaitFor;

constexpr char MainTitle[] = "^Brell - Korvane - ";
constexpr char LogTitle[] = "^Korvane Log$";

// Waits, generously, for `id` to hold the keyboard focus.
bool HasFocus(const VirtualDesktop& desktop, const std::string& id) {
    return WaitFor([&] { return desktop.ActiveWindow() == id; }, 20s);
}

std::string Shot(const char* name) {
    const char* shots = std::getenv("KORVANE_SCREENSHOT_DIR");
    return shots ? std::string(shots) + "/" + name + ".png" : "";
}

TEST(KeyboardAtStart, AltPRightAfterStartOpensTheProjectMenuAndNewProjectTakesTypingAtOnce) {
    const TestSupport::TempDir folder;
    const std::string program = folder.File("korvane");
    fs::copy_file(KORVANE_PROGRAM, program);
    TestSupport::WriteFile(folder.File("korvane.ini"),
                           "[APPLICATION]\nupdate_check_frequency=4\nview_log=1\n");
    const std::string survey = folder.File("survey");
    fs::create_directories(survey);

    const VirtualDesktop desktop(1600, 1000);
    ASSERT_EQ(desktop.Error(), "");
    const pid_t pid = desktop.Start(program);
    const auto main = desktop.WaitForWindow(MainTitle, 30s);
    const auto log = desktop.WaitForWindow(LogTitle, 30s);
    ASSERT_TRUE(main && log);

    // At once, as an operator who knows the keys would: Alt+P, then N for New.
    desktop.Run("xdotool key alt+p");
    const std::string shot = Shot("desktop-keyboard-project-menu");
    if (!shot.empty())
        desktop.Screenshot(shot);
    desktop.Run("xdotool key n");
    const auto prompt = desktop.WaitForWindow("^New Project$", 20s);
    ASSERT_TRUE(prompt) << "Alt+P and N did not reach the main window's Project menu; focus on "
                        << desktop.ActiveWindow() << " (main " << main->id << ", log " << log->id << ")";
    // xdotool types into whatever window has the focus: the prompt must have taken it first.
    ASSERT_TRUE(HasFocus(desktop, prompt->id))
        << "the prompt did not take the focus; focus on " << desktop.ActiveWindow();
    desktop.Run("xdotool type Keys");
    desktop.Run("xdotool key Return");
    const auto dialog = desktop.WaitForWindow("^New Project - Keys$", 20s);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(HasFocus(desktop, dialog->id))
        << "the dialog did not take the focus; focus on " << desktop.ActiveWindow();
    desktop.Run("xdotool type " + TestSupport::ShellQuote(survey));
    if (const std::string shot2 = Shot("desktop-keyboard-new-project"); !shot2.empty())
        desktop.Screenshot(shot2);
    desktop.Run("xdotool key Return");
    // The project file is read until it names the folder typed, not only until it is there.
    const std::string project = folder.File("Project/Keys.kvnproj");
    const std::string rootLine = "project_root_dir=" + survey + "\n";
    EXPECT_TRUE(
        WaitFor([&] { return TestSupport::ReadFile(project).find(rootLine) != std::string::npos; }, 20s))
        << (fs::exists(project) ? "the project file holds:\n" + TestSupport::ReadFile(project)
                                : "no project file; focus on " + desktop.ActiveWindow());

    // Asked for with View, Log, the log window does come to the front with the focus.
    const auto logShown = [&] {
        return !desktop.Run("xdotool search --onlyvisible --name '^Korvane Log$'").empty();
    };
    desktop.Run("xdotool key alt+v l");
    EXPECT_TRUE(WaitFor([&] { return !logShown(); }, 20s)) << "View, Log did not hide the log window";
    desktop.Run("xdotool key alt+v l");
    EXPECT_TRUE(WaitFor([&] { return logShown() && desktop.ActiveWindow() == log->id; }, 20s))
        << "focus on " << desktop.ActiveWindow();

    desktop.Close(main->id);
    EXPECT_TRUE(TestSupport::WaitForExit(pid, 60s)) << "the program did not end when its window closed";
}

} // namespace
