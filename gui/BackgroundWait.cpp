#include "gui/BackgroundWait.h"

#include "gui/WaitCursor.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <thread>

namespace Gui {

void RunWhileWaiting(const std::function<void()>& work) {
    const TWaitCursor wait;
    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: a quit posted before the loop runs is still seen by it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace Gui
