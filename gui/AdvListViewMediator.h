#pragma once

#include "gui/OwnerDataModel.h"

#include <QPointer>

#include <string>
#include <utility>
#include <vector>

class QTableView;

namespace Gui {

// Makes a table view an owner-data report list: columns with headers, whole rows selected, several at a
// time, rows fetched from the owner's ListRowSource only when drawn, their hints as tool tips.
//
// Setting the count refreshes every row and keeps the list scrolled where it was; a list that follows its
// newest rows (the last ones) and was scrolled to its end shows the new end instead, also when its height
// changes. A selection the user made (of up to 1000 rows) follows its rows by id (rows that are gone drop
// out of it); when the user has selected nothing of their own, or none of it
// is left, row 0 is selected. Commands take GetSelectedIds when they start and act on those rows, whatever
// the list shows later. GUI thread only; neither the view nor the source is owned.
class AdvListViewMediator {
public:
    AdvListViewMediator(QTableView* view, ListRowSource* source);
    AdvListViewMediator(const AdvListViewMediator&) = delete;
    AdvListViewMediator& operator=(const AdvListViewMediator&) = delete;

    // A width of 0 makes the column take the room the others leave.
    void AddColumn(const std::string& caption, int width, int tag);
    void SetItemCount(int count);
    // From now on, the last row stays in view while the list is scrolled to its end, as rows arrive and as
    // the list grows or shrinks; once the user scrolls away from the end, the list stays where it was put.
    void FollowNewestRows();
    int GetItemCount() const;
    int GetSelectedCount() const;
    // Positions of the selected rows, ascending.
    std::vector<int> GetSelectedIndices() const;
    // Ids of the selected rows, in the order of their positions.
    std::vector<long long> GetSelectedIds() const;

private:
    void SelectRows(const std::vector<int>& rows);
    bool ShowsEnd() const;
    void OnScrolled();
    void OnScrollRangeChanged(int maximum);
    void OnSelectionChanged();

    QPointer<QTableView> view;
    ListRowSource* const source;
    QPointer<OwnerDataModel> model;
    // The user's selection as ids and the positions they had; empty while the selection is the list's own.
    std::vector<std::pair<long long, int>> userRows;
    bool selecting = false;
    bool followNewest = false;
    // The list showed its end when it last scrolled; a range that changes keeps the end in view.
    bool atEnd = true;
};

} // namespace Gui
