#include "gui/Application.h"

#include "app/ThreadedProcessThread.h"
#include "gui/ExceptionGuard.h"
#include "gui/MessageBoxes.h"

namespace Gui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The thread hands the text over on the GUI thread and waits until the box is closed.
    App::ThreadedProcessThread::SetErrorHandler([](const std::string& text) { ErrorBox(text, MB_OK); });
}

Application::~Application() {
    App::ThreadedProcessThread::SetErrorHandler({});
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowUnexpectedError(CurrentExceptionText());
        return false;
    }
}

} // namespace Gui
