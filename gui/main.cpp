#include "gui/Application.h"
#include "gui/CloseSignals.h"
#include "gui/MainForm.h"
#include "gui/MessageBoxes.h"
#include "transfer/CurlGlobal.h"
#include "utils/ApplicationUtils.h"
#include "utils/InstanceLock.h"

#include <exception>

namespace {

// SIGTERM, SIGINT and SIGHUP close the window as its close box does; the log says which one came. From before
// the window is made until the process ends no such signal ends the program at once: one that comes while the
// window is made closes it once the event loop runs, and once the window has closed they are ignored, so that
// its teardown (the run stopped and waited for, the settings written, the log's last line) runs to its end.
int RunMainWindow() {
    Gui::TMainForm* window = nullptr;
    Gui::CloseSignals closeSignals([&window](int signal) {
        if (window)
            window->CloseOnSignal(Gui::CloseSignals::Name(signal));
    });
    Gui::TMainForm form;
    window = &form;
    form.show();
    const int result = Gui::Application::exec();
    closeSignals.IgnoreUntilExit();
    return result;
}

} // namespace

// The program takes no arguments. A second Korvane on the same application folder is refused before anything
// in the folder is opened; an exception that escapes the main window's construction is shown and ends the
// program.
int main(int argc, char* argv[]) {
    const App::CurlGlobal curl; // before any thread starts
    Gui::Application application(argc, argv);
    const Utils::InstanceLock lock(Utils::GetApplicationFolderPath());
    if (!lock.IsHeld()) {
        Gui::ErrorBox(lock.GetMessage());
        return 1;
    }
    try {
        return RunMainWindow();
    } catch (const std::exception& e) {
        Gui::ErrorBox(e.what());
    } catch (...) {
        Gui::ErrorBox("Unknown error");
    }
    return 0;
}
