#pragma once

#include "gui/QtDispatcher.h"

#include <QApplication>

namespace Gui {

// The program's application object and the platform services every window relies on: the hand-over from
// workers (App::Synchronize), the error box for an exception that escapes a worker's process, and the
// backstop that keeps an exception escaping an event handler from crossing the event loop. One per
// process, made on the GUI thread before any window.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QtDispatcher dispatcher;
};

} // namespace Gui
