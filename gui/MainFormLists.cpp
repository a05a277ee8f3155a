#include "gui/MainFormLists.h"

#include "utils/ControlChars.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"

#include <QDateTime>
#include <QLocale>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace Gui {

using Domain::UploadFile;

std::string DateTimeText(TDateTime value) {
    if (value.Value() == 0)
        return {};
    const TDateTime::Parts p = value.Decode();
    const QDateTime time(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.millisecond));
    return QLocale::system().toString(time, QLocale::ShortFormat).toStdString();
}

int DateTimeColumnWidth(const QWidget& list, int least) {
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const std::string text = DateTimeText(TDateTime::Encode(2000, month, 28, 22, 58, 58));
        widest = std::max(widest, list.fontMetrics().horizontalAdvance(QString::fromStdString(text)));
    }
    // The cell's text margin on each side, as the list's style draws it, and a little room.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    return std::max(least, widest + 2 * margin + 4);
}

namespace {

// A name is shown as the log shows it: a line feed or a bidirectional override in it would cut the cell or
// reorder what is read ("bidi\u202Eexe.txt" would read "biditxt.exe").
std::string Shown(const std::string& name) {
    return Utils::EscapeControlChars(name);
}

// The path, and under it the error text line by line.
std::string Hint(const UploadFile& file, bool withError) {
    std::string hint = Shown(file.DisplayPath());
    if (withError && !file.err_msg.empty())
        for (const std::string& line : Utils::SplitString(file.err_msg, '\n'))
            hint += "\n" + Shown(line);
    return hint;
}

} // namespace

// A queued row that a run had to leave (the server could not be reached) says why, as a failed row does.
ListRow PendingListRow(const UploadFile& file) {
    return {file.id,
            {Shown(file.DisplayName()), Domain::UploadFileTypeName(file.upload_file_type),
             Domain::UploadStatusName(file.upload_status), DateTimeText(file.modified_date),
             Utils::FormatFileSize(file.size)},
            Hint(file, true)};
}

ListRow HistoryListRow(const UploadFile& file) {
    const bool failed = file.upload_status == Domain::ToInt(Domain::UploadStatus::Failed);
    std::string status = Domain::UploadStatusName(file.upload_status);
    if (failed)
        status += " (" + std::to_string(file.num_failed_uploads) + ")";
    return {file.id,
            {Shown(file.DisplayName()), Domain::UploadFileTypeName(file.upload_file_type), status,
             DateTimeText(file.modified_date), DateTimeText(file.uploaded_date),
             Utils::FormatFileSize(file.size), Utils::FormatFileSize(file.uploaded_size)},
            Hint(file, failed)};
}

// A page starts a little above the row asked for, so that scrolling up a few rows reads nothing.
std::optional<ListRow> UploadListSource::FetchRow(int index) {
    if (index < 0)
        return std::nullopt;
    if (index < pageFirst || index >= pageFirst + pageRows) {
        pageFirst = std::max(0, index - PageRows / 4);
        pageRows = PageRows;
        page.clear();
        for (const UploadFile& file : fetch(pageFirst, pageRows))
            page.push_back(format(file));
    }
    const auto offset = static_cast<std::size_t>(index - pageFirst);
    if (offset >= page.size())
        return std::nullopt;
    return page[offset];
}

int UploadListSource::FindRow(long long id, int near, int count) {
    const int first = std::max(0, near - SearchReach);
    const int end = std::min(count, near + SearchReach + 1);
    if (first >= end)
        return -1;
    if (first < idsFirst || end > idsFirst + idsAsked) {
        idsFirst = first;
        idsAsked = end - first + 2 * SearchReach;
        ids.clear();
        for (const UploadFile& file : fetch(idsFirst, idsAsked))
            ids.push_back(file.id);
    }
    int found = -1;
    const int stop = std::min(end, idsFirst + static_cast<int>(ids.size()));
    for (int index = first; index < stop; ++index) {
        if (ids[static_cast<std::size_t>(index - idsFirst)] == id &&
            (found < 0 || std::abs(index - near) < std::abs(found - near)))
            found = index;
    }
    return found;
}

void UploadListSource::Invalidate() {
    pageFirst = 0;
    pageRows = 0;
    page.clear();
    idsAsked = 0;
    ids.clear();
}

} // namespace Gui
