#pragma once

#include <QPointer>

#include <string>
#include <vector>

class QAction;
class QMenu;

namespace Gui {

// Keeps the recent-projects submenu. Entry 0 of the list is the current project and is not shown; the
// others follow as items, at most `maximum` of them, each name once. GUI thread only; the menu is not owned.
class RecentMenuMediator {
public:
    class Observer {
    public:
        // True when the project was opened.
        virtual bool OnRecentProjectSelected(const std::string& name) = 0;

    protected:
        ~Observer() = default;
    };

    RecentMenuMediator(QMenu* recentMenu, Observer* observer, int maximum);

    void SetItems(std::vector<std::string> names);
    // Entry 0 included.
    std::vector<std::string> GetItems() const { return items; }
    // Puts the name in front; an empty name is ignored.
    void Add(const std::string& name);
    // Removes the name wherever it is.
    void Refresh(const std::string& name);
    // Drops repeated names and those beyond the maximum, then fills the menu; the menu is disabled when
    // there is nothing to show.
    void Rebuild();
    // Opens the item's project through the observer; when that succeeds the name moves to the front.
    void OnItemClick(QAction* item);

private:
    QPointer<QMenu> menu;
    Observer* const observer;
    const int maximum;
    std::vector<std::string> items;
};

} // namespace Gui
