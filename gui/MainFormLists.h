#pragma once

#include "engine/UploadProcessDefinitions.h"
#include "gui/OwnerDataModel.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace Gui {

// The main window's two lists: the rows of the queue and of the history as the lists show them, fetched by
// position from the controller when they are drawn. GUI thread only.

// Date and time in the user's short format; "" for 0.
std::string DateTimeText(TDateTime value);
// The width of a date and time column of the list: at least `least`, and enough for DateTimeText of any
// month between the cell's margins.
int DateTimeColumnWidth(const QWidget& list, int least);
// "File", "Type", "Status", "Modified", "Size"; the hint is the display path.
ListRow PendingListRow(const Domain::UploadFile& file);
// "File", "Type", "Status" (Failed with its count: "Failed (2)"), "Modified", "Uploaded", "Size",
// "Upload Size"; the hint is the display path, and for a Failed row a line feed and its error text.
ListRow HistoryListRow(const Domain::UploadFile& file);

// A list's rows by position; a position beyond the list's rows gives none. The rows are read a page at a
// time, so that drawing a screen of the list costs one open of the database, and kept until Invalidate.
// Looking for the rows of a selection reads the ids around them in one go, with room for the selection's
// next rows, so following a selection of hundreds of rows costs a read or two.
class UploadListSource : public ListRowSource {
public:
    // Up to `count` rows from position `first` on.
    using Fetch = std::function<std::vector<Domain::UploadFile>(int first, int count)>;
    using Format = ListRow (*)(const Domain::UploadFile&);
    static constexpr int PageRows = 64;

    UploadListSource(Fetch fetch, Format format) : fetch(std::move(fetch)), format(format) {}
    std::optional<ListRow> FetchRow(int index) override;
    int FindRow(long long id, int near, int count) override;
    // The list's rows have changed: what was read is forgotten.
    void Invalidate();

private:
    Fetch fetch;
    Format format;
    int pageFirst = 0;
    int pageRows = 0; // asked for; `page` holds fewer at the end of the list
    std::vector<ListRow> page;
    // The ids of the rows from idsFirst on, read for FindRow; idsAsked rows were asked for.
    int idsFirst = 0;
    int idsAsked = 0;
    std::vector<long long> ids;
};

} // namespace Gui
