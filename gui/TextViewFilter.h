#pragma once

#include "gui/TextFilter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QTextDocument;

namespace Gui {

// The filter of a text view. While it is active the edit shows a document of its own holding the lines of
// the whole text (the model) that contain every filter phrase, and the model waits aside: lines that come
// meanwhile go into the model and are shown only when they match, so removing the filter shows every line,
// those that came meanwhile too. GUI thread only.
class TextViewFilter {
public:
    // What a running filter does after letting events through.
    enum class Served { GoOn, Stop, Gone };

    explicit TextViewFilter(QPlainTextEdit* edit);
    TextViewFilter(const TextViewFilter&) = delete;
    TextViewFilter& operator=(const TextViewFilter&) = delete;

    bool IsActive() const { return model != nullptr; }
    // The whole text, also while the view shows only some of its lines.
    QTextDocument& Model() const;

    // The view keeps those of its lines that contain the phrase; a second filter narrows the first. `serve`
    // lets events through now and then: on Stop the lines matched so far are shown and the filter counts as
    // active; on Gone (the view went meanwhile) nothing more is touched and the result is false.
    bool Run(const QString& phrase, bool caseSensitive, const std::function<Served()>& serve);
    // The whole text again; the caret and the selection stay on their lines, and the caret's line keeps its
    // place in the view (the top line keeps its place when the caret was out of view).
    void Remove();
    // The whole text again, the caret where the edit puts it.
    void Drop();

    // Lines added at the end of the model; the result is those the view shows, for the view to append.
    QStringList Append(const QStringList& lines);
    // The model's last line has become `text`, and the view's last line follows it. True when the view is to
    // append `text`: it was not shown and matches now.
    bool ReplaceTail(const QString& text);
    // The model is emptied; the view is emptied by its owner.
    void Clear();

    // Filter "WARN" (case sensitive) and "upload": 2 of 6 lines shown. Empty while the filter is off.
    QString StatusText() const;

private:
    // A place in the text by lines, so that it outlives the document it was taken in.
    struct Place {
        int anchorLine = 0;
        int anchorColumn = 0;
        int caretLine = 0;
        int caretColumn = 0;
        int topLine = 0;
        // The caret's line's row in the view, counted from its top line; -1 when out of view.
        int caretRow = -1;
    };

    bool CollectMatches(const QTextDocument& source, const TextFilter& step, QTextDocument& view,
                        std::vector<int>& keptLines, bool& tailKept, const std::function<Served()>& serve);
    static std::unique_ptr<QTextDocument> NewViewDocument(const QTextDocument& like);
    int ModelLine(int viewLine) const;
    Place ModelPlace() const;
    void GoTo(const Place& place);
    void ToStart();

    QPlainTextEdit* const edit;
    // The whole text while the filter is active; null otherwise, when the edit's document is the model.
    QTextDocument* model = nullptr;
    TextFilter filter;
    // Whether the view's last line is the model's last line.
    bool modelTailShown = false;
    // The model's line number of each line the view shows.
    std::vector<int> shownLines;
};

} // namespace Gui
