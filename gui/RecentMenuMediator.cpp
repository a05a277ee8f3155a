#include "gui/RecentMenuMediator.h"

#include "gui/ExceptionGuard.h"
#include "utils/ControlChars.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <set>

namespace Gui {

RecentMenuMediator::RecentMenuMediator(QMenu* recentMenu, Observer* menuObserver, int most)
    : menu(recentMenu), observer(menuObserver), maximum(most) {}

void RecentMenuMediator::SetItems(std::vector<std::string> names) {
    items = std::move(names);
    Rebuild();
}

void RecentMenuMediator::Add(const std::string& name) {
    if (name.empty())
        return;
    items.insert(items.begin(), name);
    Rebuild();
}

void RecentMenuMediator::Refresh(const std::string& name) {
    std::erase(items, name);
    Rebuild();
}

void RecentMenuMediator::Rebuild() {
    std::set<std::string> seen;
    std::erase_if(items, [&](const std::string& name) { return !seen.insert(name).second; });
    if (items.size() > static_cast<size_t>(std::max(0, maximum)) + 1)
        items.resize(static_cast<size_t>(maximum) + 1);
    if (!menu)
        return;
    // The clicked item may be the one that asked for this rebuild, so it is deleted only later.
    for (QAction* old : menu->actions()) {
        menu->removeAction(old);
        old->deleteLater();
    }
    const bool any = items.size() > 1;
    menu->setEnabled(any);
    menu->menuAction()->setEnabled(any);
    for (size_t i = 1; i < items.size(); ++i) {
        // Shown as names are shown elsewhere; an "&" in a name is a letter, not a mnemonic.
        QString caption = QString::fromStdString(Utils::EscapeControlChars(items[i]));
        QAction* item = menu->addAction(caption.replace(u'&', QStringLiteral("&&")));
        item->setData(static_cast<int>(i));
        QObject::connect(item, &QAction::triggered, menu, Guarded([this, item] { OnItemClick(item); }));
    }
}

void RecentMenuMediator::OnItemClick(QAction* item) {
    if (!item || !observer)
        return;
    const int tag = item->data().toInt();
    if (tag < 0 || static_cast<size_t>(tag) >= items.size())
        return;
    const std::string name = items[static_cast<size_t>(tag)];
    if (!observer->OnRecentProjectSelected(name))
        return;
    if (items.front() != name)
        Add(name);
}

} // namespace Gui
