#pragma once

#include "gui/FindReplaceDialog.h"
#include "gui/TextFilter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;

namespace Gui {

enum class TextStyle { Bold, Italic, Underline };

// What the log view frame and the text viewer share: a plain text edit whose lines can be appended and
// updated in place, searched, replaced and filtered, with the find and replace dialog and the filter prompt.
//
// The full text is the model. While a filter is active the edit shows a document of its own that holds the
// model's lines containing every filter phrase, and the model waits aside: lines appended or updated
// meanwhile go into the model and are shown only when they match, so removing the filter shows every line,
// those appended meanwhile too, with the caret on the line it was on. A running filter lets events through
// (Esc stops it, the lines matched so far stay shown, and the filter counts as active); lines that arrive
// while it runs are applied after it.
//
// Line and column positions count UTF-16 units. GUI thread only.
class TextViewCore : public QObject {
    Q_OBJECT

public:
    // The edit belongs to the host; `owner` is the window the dialogs and prompts belong to.
    // The core is the edit's child, and so are the documents it makes.
    TextViewCore(QPlainTextEdit* edit, QWidget* owner);
    TextViewCore(const TextViewCore&) = delete;
    TextViewCore& operator=(const TextViewCore&) = delete;

    QPlainTextEdit* Edit() const { return edit; }
    FindReplaceDialog* Dialog() const { return dialog; }

    // Lines. An empty view holds no line: its first line takes the place of the empty one. A line that
    // follows another closely is shown together with those after it, within a few hundredths of a second;
    // every operation here, and Flush, sees all lines appended so far.
    void AppendLine(const QString& text);
    void Flush();
    // Keeps a changing line in place: the last line becomes `text` when `count` is below 1 or when the
    // `count` characters from `position` of both are equal; otherwise `text` is appended. An empty view
    // gets the line appended. Replacing does not scroll.
    void UpdateLastLine(const QString& text, int count, int position);
    // Empties the model and the view; an active filter stays active for the lines that follow.
    void Clear();
    // The text becomes the model, unmodified; an active filter ends.
    void SetText(const QString& text);
    // What the view shows.
    QString Text();
    // The whole text, also while a filter shows only some of its lines.
    QString FullText();
    const QTextDocument& FullDocument();
    bool IsModified();
    // Of the whole text and of what the view shows.
    void SetModified(bool modified);
    // Read-only keeps the keys of a read-only text: the arrows, Home, End, Ctrl+Home, Ctrl+End, PageUp and
    // PageDown move the caret, with Shift they select.
    void SetReadOnly(bool on);
    void ScrollToTop();
    void ScrollToEnd();

    // Find and replace. Downwards, the hit is the first one after the selection; upwards, the nearest one
    // that ends at or before the selection's start. Past the end the search goes on from the start, and
    // upwards past the start from the end. Without a hit nothing changes.
    void ShowFind();
    void ShowReplace();
    void CloseFindDialog();
    bool Find(const QString& text, const FindReplaceDialog::Options& options);
    // The dialog's text and options (Find Next, F3); a text found nowhere is said in an information box.
    void FindAgain();
    // What Find Next says of a text found nowhere in the view; while filtered, that only the shown lines
    // were searched.
    QString NotFoundText(const QString& text) const;
    // Replaces the selection when it equals the find text exactly, whatever the match-case option.
    bool ReplaceSelection(const QString& findText, const QString& replacement);
    // Throughout the selection, or the whole text without one; shows the count in an information box and
    // returns it.
    int ReplaceAll(const QString& findText, const QString& replacement, bool matchCase, bool wholeWord);

    // Filter. The prompt's OK filters with its phrase, Cancel removes the filter.
    void PromptFilter();
    void Filter(const QString& phrase, bool caseSensitive);
    // The whole text again; the caret and the selection stay on their lines, and the caret's line keeps its
    // place in the view (the top line keeps its place when the caret was out of view).
    void RemoveFilter();
    bool IsFiltered() const { return model != nullptr; }
    bool IsFiltering() const { return running; }
    // Stops a running filter at the next line it looks at (Esc).
    void CancelFilter() { cancelRequested = true; }

    // Ctrl+B, Ctrl+I and Ctrl+U toggle the styles of the selection when on.
    void EnableStyleKeys(bool on) { styleKeys = on; }
    void ToggleStyle(TextStyle style);

    // "Line: " + line + "  Col: " + column of the selection's start, both from 1.
    QString StatusText() const;
    // While a filter is active: Filter "WARN" and "upload": 2 of 6 lines shown. Empty otherwise.
    QString FilterStatusText() const;
    // The status bar shows StatusText and, while a filter is active, FilterStatusText in a label of its own
    // (object name "FilterStatus"); with `onlyWhileFiltered` the status bar itself is shown only then.
    void ShowStatusIn(QStatusBar& statusBar, bool onlyWhileFiltered);

signals:
    void StatusChanged(const QString& text);
    // FilterStatusText, whenever it changes.
    void FilterChanged(const QString& text);

protected:
    // Keys on release in the edit: Esc closes the dialog and stops a running filter, F3 finds again,
    // Ctrl+F shows the find dialog, and the style keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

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

    QTextDocument& ModelDocument() const;
    QTextDocument& ViewDocument() const;
    QTextCursor FindBefore(const QString& text, QTextDocument::FindFlags flags, int before) const;
    bool Defer(std::function<void()> operation);
    void AppendToView(const QString& text);
    bool IsShowingEnd() const;
    void ReplaceViewTail(const QString& text);
    void RunFilter(const QString& phrase, bool caseSensitive, const QPointer<TextViewCore>& alive);
    bool CollectMatches(const QTextDocument& source, const TextFilter& step, QTextDocument& view,
                        std::vector<int>& keptLines, bool& tailKept, const QPointer<TextViewCore>& alive);
    int ModelLine(int viewLine) const;
    Place ModelPlace() const;
    void GoTo(const Place& place);
    void TellFilter();
    static std::unique_ptr<QTextDocument> NewViewDocument(const QTextDocument& like);
    void EndRun(bool wasReadOnly);
    void DropFilter();
    void HandleKey(int key, Qt::KeyboardModifiers modifiers);

    QPlainTextEdit* const edit;
    QWidget* const owner;
    FindReplaceDialog* const dialog;
    QTimer* const flushTimer;
    QStringList pending;
    QElapsedTimer sinceFlush;
    // The full text while a filter is active; null otherwise, when the edit's document is the model.
    QTextDocument* model = nullptr;
    TextFilter filter;
    // Whether the view's last line is the model's last line.
    bool modelTailShown = false;
    // While a filter is active, the model's line number of each line the view shows.
    std::vector<int> shownLines;
    bool running = false;
    bool cancelRequested = false;
    bool styleKeys = false;
    std::vector<std::function<void()>> deferred;
};

// A menu item with the object name and caption, whose handler runs under the exception guard.
QAction* AddMenuItem(QMenu& menu, const char* objectName, const QString& caption,
                     std::function<void()> handler);

} // namespace Gui
