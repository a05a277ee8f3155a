#include "gui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace Gui {

TWaitCursor::TWaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace Gui
