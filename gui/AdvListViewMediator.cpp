#include "gui/AdvListViewMediator.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <utility>

namespace Gui {

namespace {

// A larger selection (a whole long list, say) is not followed: finding each of its rows again would cost a
// query per row at every count.
constexpr size_t MostFollowedRows = 1000;

// Both lists always hold a selected row, so a selection in the highlight colour cannot tell where the keys
// go: the list with the focus gets a highlighted frame, the other a grey selection. The frames are the same
// width either way, so nothing moves when the focus does.
constexpr char FocusStyle[] = "QTableView { border: 1px solid palette(mid); padding: 1px; }"
                              "QTableView:focus { border: 2px solid palette(highlight); padding: 0px; }"
                              "QTableView:!focus { selection-background-color: palette(midlight);"
                              " selection-color: palette(text); }";

} // namespace

AdvListViewMediator::AdvListViewMediator(QTableView* listView, ListRowSource* rowSource)
    : view(listView), source(rowSource) {
    if (!view)
        return;
    model = new OwnerDataModel(source, view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setAlternatingRowColors(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->show();
    view->horizontalHeader()->setHighlightSections(false);
    view->setStyleSheet(QString::fromLatin1(FocusStyle));
    view->setTabKeyNavigation(false); // Tab leaves the list; the arrow keys move within it
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [this] { OnSelectionChanged(); });
}

void AdvListViewMediator::AddColumn(const std::string& caption, int width, int tag) {
    if (!model)
        return;
    model->AddColumn({QString::fromStdString(caption), width, tag});
    const int column = static_cast<int>(model->GetColumns().size()) - 1;
    QHeaderView* header = view->horizontalHeader();
    if (width == 0) {
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    } else {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, width);
    }
}

void AdvListViewMediator::SetItemCount(int count) {
    if (!model)
        return;
    selecting = true;
    // The rows are read again, but the list stays where the user scrolled it.
    const int topRow = view->rowAt(0);
    const bool showEnd = followNewest && atEnd;
    model->SetCount(count);
    std::vector<int> rows;
    std::vector<std::pair<long long, int>> found;
    for (const auto& [id, near] : userRows)
        if (const int at = source ? source->FindRow(id, near, model->GetCount()) : -1; at >= 0) {
            rows.push_back(at);
            found.emplace_back(id, at);
        }
    userRows = std::move(found);
    if (rows.empty() && model->GetCount() > 0)
        rows.push_back(0);
    SelectRows(rows);
    if (showEnd)
        view->scrollToBottom();
    else if (topRow > 0 && model->GetCount() > 0)
        view->scrollTo(model->index(std::min(topRow, model->GetCount() - 1), 0),
                       QAbstractItemView::PositionAtTop);
    selecting = false;
    atEnd = ShowsEnd();
}

// The range changes without a scroll when the list's height changes (the progress bar shows and hides below
// it) and when rows arrive; a list too short to scroll counts as scrolled to its end.
void AdvListViewMediator::FollowNewestRows() {
    if (followNewest || !view)
        return;
    followNewest = true;
    QScrollBar* bar = view->verticalScrollBar();
    atEnd = ShowsEnd();
    QObject::connect(bar, &QScrollBar::valueChanged, view, [this] { OnScrolled(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, view,
                     [this](int, int maximum) { OnScrollRangeChanged(maximum); });
}

bool AdvListViewMediator::ShowsEnd() const {
    const QScrollBar* bar = view->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

// The scroll bar's value, not the signal's: a scroll may lay the rows out before this hears of it (the view
// looks for the row under the pointer), and the range that changes meanwhile moves the bar on to the end, so
// the signal's value is no longer where the list is. The list's own scrolls while it sets the count are no
// user's: the count decides at its end.
void AdvListViewMediator::OnScrolled() {
    if (!selecting)
        atEnd = ShowsEnd();
}

void AdvListViewMediator::OnScrollRangeChanged(int maximum) {
    if (atEnd)
        view->verticalScrollBar()->setValue(maximum);
}

// The current row is set without scrolling to it: the list stays where it is, or at its end.
void AdvListViewMediator::SelectRows(const std::vector<int>& rows) {
    QItemSelectionModel* selection = view->selectionModel();
    QItemSelection chosen;
    const int last = std::max(0, model->columnCount() - 1);
    for (const int row : rows)
        chosen.select(model->index(row, 0), model->index(row, last));
    selection->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (rows.empty())
        return;
    const bool autoScroll = view->hasAutoScroll();
    view->setAutoScroll(false);
    selection->setCurrentIndex(model->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    view->setAutoScroll(autoScroll);
}

void AdvListViewMediator::OnSelectionChanged() {
    if (selecting)
        return;
    // Taken now, while the rows are the ones the user sees: by the next count the owner's rows have moved.
    userRows.clear();
    const std::vector<int> indices = GetSelectedIndices();
    if (indices.size() > MostFollowedRows)
        return;
    for (const int index : indices)
        if (const ListRow* row = model->Row(index))
            userRows.emplace_back(row->id, index);
}

int AdvListViewMediator::GetItemCount() const {
    return model ? model->GetCount() : 0;
}

int AdvListViewMediator::GetSelectedCount() const {
    return static_cast<int>(GetSelectedIndices().size());
}

std::vector<int> AdvListViewMediator::GetSelectedIndices() const {
    std::vector<int> rows;
    if (!view || !view->selectionModel())
        return rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<long long> AdvListViewMediator::GetSelectedIds() const {
    std::vector<long long> ids;
    for (const int index : GetSelectedIndices())
        if (const ListRow* row = model->Row(index))
            ids.push_back(row->id);
    return ids;
}

} // namespace Gui
