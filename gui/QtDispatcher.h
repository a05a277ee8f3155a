#pragma once

#include "app/Dispatcher.h"

#include <QObject>

namespace Gui {

// The hand-over from worker threads to the Qt event loop behind App::Synchronize: a worker's call waits in
// the dispatcher's queue while a queued event wakes the GUI thread, which runs it and releases the worker.
// The GUI thread's own calls run at once, and App::WaitUntil on the GUI thread keeps serving hand-overs, so
// waiting for a worker never deadlocks it. Make it on the GUI thread after the QApplication; it installs
// itself for its lifetime. Every worker must have ended before it goes.
class QtDispatcher {
public:
    QtDispatcher();
    ~QtDispatcher();
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

private:
    void Wake();

    QObject receiver; // lives on the GUI thread, so events posted to it run there
    App::Dispatcher dispatcher;
};

} // namespace Gui
