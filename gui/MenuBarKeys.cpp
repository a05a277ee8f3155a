#include "gui/MenuBarKeys.h"

#include <QAction>
#include <QMenuBar>
#include <QShortcut>

namespace Gui {

void AddMenuBarKey(QMenuBar* bar) {
    if (!bar || !bar->window())
        return;
    auto* key = new QShortcut(QKeySequence(Qt::Key_F10), bar->window());
    key->setObjectName("MenuBarKey");
    QObject::connect(key, &QShortcut::activated, bar, [bar] {
        if (QAction* first = bar->actions().value(0))
            bar->setActiveAction(first);
    });
}

} // namespace Gui
