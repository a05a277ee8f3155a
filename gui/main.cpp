#include "gui/Application.h"
#include "gui/CloseSignals.h"
#include "gui/MainForm.h"
#include "gui/MessageBoxes.h"
#include "transfer/CurlGlobal.h"
#include "utils/ApplicationUtils.h"
#include "utils/InstanceLock.h"

#include <exception>

// The program takes no arguments. A second Korvane on the same application folder is refused before anything
// in the folder is opened; an exception that escapes the main window's construction is shown and ends the
// program. A signal that asks the program to close closes its window.
int main(int argc, char* argv[]) {
    const App::CurlGlobal curl; // before any thread starts
    Gui::Application application(argc, argv);
    const Utils::InstanceLock lock(Utils::GetApplicationFolderPath());
    if (!lock.IsHeld()) {
        Gui::ErrorBox(lock.GetMessage());
        return 1;
    }
    try {
        Gui::TMainForm form;
        // SIGTERM, SIGINT and SIGHUP close the window as its close box does; the log says which one came.
        const Gui::CloseSignals closeSignals(
            [&form](int signal) { form.CloseOnSignal(Gui::CloseSignals::Name(signal)); });
        form.show();
        return Gui::Application::exec();
    } catch (const std::exception& e) {
        Gui::ErrorBox(e.what());
    } catch (...) {
        Gui::ErrorBox("Unknown error");
    }
    return 0;
}
