#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Gui {

// One row of an owner-data list: its id (the record's, so a selection can follow the row when rows move),
// its cell texts in column order, and its hint.
struct ListRow {
    long long id = 0;
    std::vector<std::string> cells;
    std::string hint;
};

// Supplies an owner-data list's rows by position when the list needs them.
class ListRowSource {
public:
    // How far FindRow looks each way from where a row was.
    static constexpr int SearchReach = 256;

    virtual ~ListRowSource() = default;
    // The row at the position; nothing when there is no such row (the list then leaves it empty).
    virtual std::optional<ListRow> FetchRow(int index) = 0;
    // Where the row with the id is now among `count` rows, or -1 when it is gone; `near` is where it was.
    // Looks up to SearchReach rows each way and takes the nearest; the default fetches row by row.
    virtual int FindRow(long long id, int near, int count);
};

// A table model whose rows come from a ListRowSource on demand; only the rows the view shows are fetched,
// and a small cache keeps them until the count is set again. GUI thread only.
class OwnerDataModel : public QAbstractTableModel {
public:
    struct Column {
        QString caption;
        int width = 0;
        int tag = 0;
    };

    OwnerDataModel(ListRowSource* source, QObject* parent);

    void AddColumn(const Column& column);
    const std::vector<Column>& GetColumns() const { return columns; }
    // Sets the row count and forgets every row fetched so far.
    void SetCount(int count);
    int GetCount() const { return count; }
    // The row at the position, fetched when not cached.
    const ListRow* Row(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ListRowSource* const source;
    std::vector<Column> columns;
    int count = 0;
    mutable std::unordered_map<int, std::optional<ListRow>> cache;
};

} // namespace Gui
