#include "gui/OwnerDataModel.h"

#include <algorithm>

namespace Gui {

namespace {

// Several screens of rows; beyond it the cache starts afresh.
constexpr size_t CacheRows = 1024;

} // namespace

int ListRowSource::FindRow(long long id, int near, int count) {
    const auto matches = [&](int index) {
        if (index < 0 || index >= count)
            return false;
        const auto row = FetchRow(index);
        return row && row->id == id;
    };
    if (matches(near))
        return near;
    for (int step = 1; step <= SearchReach && (near - step >= 0 || near + step < count); ++step) {
        if (matches(near - step))
            return near - step;
        if (matches(near + step))
            return near + step;
    }
    return -1;
}

OwnerDataModel::OwnerDataModel(ListRowSource* rowSource, QObject* parent)
    : QAbstractTableModel(parent), source(rowSource) {}

void OwnerDataModel::AddColumn(const Column& column) {
    const int at = static_cast<int>(columns.size());
    beginInsertColumns({}, at, at);
    columns.push_back(column);
    endInsertColumns();
}

void OwnerDataModel::SetCount(int newCount) {
    beginResetModel();
    count = std::max(0, newCount);
    cache.clear();
    endResetModel();
}

const ListRow* OwnerDataModel::Row(int index) const {
    if (index < 0 || index >= count || !source)
        return nullptr;
    auto found = cache.find(index);
    if (found == cache.end()) {
        if (cache.size() >= CacheRows)
            cache.clear();
        found = cache.emplace(index, source->FetchRow(index)).first;
    }
    return found->second ? &*found->second : nullptr;
}

int OwnerDataModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count;
}

int OwnerDataModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
}

QVariant OwnerDataModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const ListRow* row = Row(index.row());
    if (!row)
        return {};
    if (role == Qt::ToolTipRole)
        return row->hint.empty() ? QVariant() : QString::fromStdString(row->hint);
    const auto column = static_cast<size_t>(index.column());
    return column < row->cells.size() ? QString::fromStdString(row->cells[column]) : QString();
}

QVariant OwnerDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns.size()))
        return {};
    return columns[static_cast<size_t>(section)].caption;
}

} // namespace Gui
