#include "gui/QtDispatcher.h"

#include <QMetaObject>

namespace Gui {

QtDispatcher::QtDispatcher() : dispatcher([this] { Wake(); }) {
    App::SetDispatcher(&dispatcher);
}

QtDispatcher::~QtDispatcher() {
    App::SetDispatcher(nullptr);
}

void QtDispatcher::Wake() {
    // Posted from the worker; it runs in whatever loop the GUI thread is in, a modal box's included.
    QMetaObject::invokeMethod(
        &receiver, [this] { dispatcher.ProcessEvents(); }, Qt::QueuedConnection);
}

} // namespace Gui
