#pragma once

#include "gui/FindReplaceDialog.h"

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
class QKeyEvent;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;

namespace Gui {

class TextViewFilter;
class TextViewFind;

enum class TextStyle { Bold, Italic, Underline };

// What the log view frame and the text viewer share: a plain text edit whose lines can be appended and
// updated in place, searched, replaced and filtered (TextViewFind, TextViewFilter), with the find and
// replace dialog and the filter prompt.
//
// New lines are followed while the view shows the end with the caret there; following keeps the view's left
// edge where the reader left it, so a line wider than the view does not carry it sideways. A reader who
// moves away from the end (Ctrl+Home, a found text, the scroll bar) keeps the place until they come back to
// it (Ctrl+End, or the scroll bar at the bottom).
//
// A view takes edits only when it is not read-only and no filter is on, so nothing typed or replaced can be
// lost with the lines a filter hides. A running filter lets events through (Esc stops it, the lines matched
// so far stay shown, and the filter counts as active); lines that arrive while it runs are applied after it.
//
// Line and column positions count UTF-16 units. GUI thread only.
class TextViewCore : public QObject {
    Q_OBJECT

public:
    // The edit belongs to the host; `owner` is the window the dialogs and prompts belong to.
    // The core is the edit's child, and so are the documents it makes.
    TextViewCore(QPlainTextEdit* edit, QWidget* owner);
    ~TextViewCore() override;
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
    // PageDown move the caret, with Shift they select; nothing changes the text.
    void SetReadOnly(bool on);
    // Not read-only, no filter on and none running. EditingChanged tells when this changes.
    bool TakesEdits() const;
    // Paste from the clipboard, when the view takes edits.
    void Paste();
    // The actions (a menu's Replace and Paste) are enabled only while the view takes edits.
    void EnableWhileEditing(const std::vector<QAction*>& actions);
    void ScrollToTop();
    // The caret to the end and the last line into view, the left edge kept; new lines are followed again.
    void ScrollToEnd();

    void ShowFind();
    void ShowReplace();
    void CloseFindDialog();
    bool Find(const QString& text, const FindReplaceDialog::Options& options);
    void FindAgain();
    bool ReplaceSelection(const QString& findText, const QString& replacement);
    int ReplaceAll(const QString& findText, const QString& replacement, bool matchCase, bool wholeWord);

    // Filter. The prompt's OK filters with its phrase, Cancel removes the filter.
    void PromptFilter();
    void Filter(const QString& phrase, bool caseSensitive);
    void RemoveFilter();
    bool IsFiltered() const;
    bool IsFiltering() const { return running; }
    // Stops a running filter at the next line it looks at (Esc).
    void CancelFilter() { cancelRequested = true; }

    // Ctrl+B, Ctrl+I and Ctrl+U toggle the styles of the selection when on and the view takes edits.
    void EnableStyleKeys(bool on) { styleKeys = on; }
    void ToggleStyle(TextStyle style);

    // "Line: " + line + "  Col: " + column of the selection's start, both from 1.
    QString StatusText() const;
    // While a filter is active: Filter "WARN" and "upload": 2 of 6 lines shown; a view that takes edits
    // without the filter adds "; remove the filter to edit". Empty otherwise.
    QString FilterStatusText() const;
    // The status bar shows StatusText and, while a filter is active, FilterStatusText in a label of its own
    // (object name "FilterStatus"); with `onlyWhileFiltered` the status bar itself is shown only then.
    void ShowStatusIn(QStatusBar& statusBar, bool onlyWhileFiltered);

signals:
    void StatusChanged(const QString& text);
    // FilterStatusText, whenever it changes.
    void FilterChanged(const QString& text);
    // TakesEdits, whenever it may have changed.
    void EditingChanged(bool takesEdits);

protected:
    // Keys in the edit. On press: Ctrl+F shows the find dialog, the style keys, and Ctrl+End in a read-only
    // view is ScrollToEnd. On release: Esc closes the dialog and stops a running filter, F3 finds again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Marks the view's own moves, which say nothing of where the reader wants to be.
    class OwnMove {
    public:
        explicit OwnMove(TextViewCore& core) : core(core) { ++core.ownMoves; }
        ~OwnMove() { --core.ownMoves; }
        OwnMove(const OwnMove&) = delete;
        OwnMove& operator=(const OwnMove&) = delete;

    private:
        TextViewCore& core;
    };

    QTextDocument& ViewDocument() const;
    bool Defer(std::function<void()> operation);
    void AppendToView(const QString& text);
    bool IsShowingEnd() const;
    void TrackReader();
    void KeepFollowing();
    void FollowEnd();
    void RunFilter(const QString& phrase, bool caseSensitive, const QPointer<TextViewCore>& alive);
    void EndRun();
    void ApplyEditing();
    void TellFilter();
    bool HandleKeyPress(const QKeyEvent& key);
    void HandleKeyRelease(int key);

    QPlainTextEdit* const edit;
    QWidget* const owner;
    FindReplaceDialog* const dialog;
    QTimer* const flushTimer;
    const std::unique_ptr<TextViewFilter> filter;
    const std::unique_ptr<TextViewFind> find;
    QStringList pending;
    QElapsedTimer sinceFlush;
    bool readOnly = false;
    bool following = true;
    int ownMoves = 0;
    bool running = false;
    bool cancelRequested = false;
    bool styleKeys = false;
    std::vector<std::function<void()>> deferred;
};

// A menu item with the object name and caption, whose handler runs under the exception guard.
QAction* AddMenuItem(QMenu& menu, const char* objectName, const QString& caption,
                     std::function<void()> handler);

} // namespace Gui
