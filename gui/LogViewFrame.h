#pragma once

#include "gui/FileDialogs.h"
#include "gui/TextViewCore.h"

#include <QWidget>

#include <string>

class QMenu;
class QPlainTextEdit;
class QStatusBar;

namespace Gui {

// An embeddable text view that fills a host panel: the log window shows the program's log in one (lines
// arrive through LogViewFrameLogStream), the update dialog the what's-new text. A context menu offers
// Find, Replace, Filter, Select All, Copy, Paste, Open, Save, Save As and Print; both hosts leave the view
// read-only, which hides Replace, Paste, Open, Save and Save As; an editable view takes no edits while a
// filter is on. The status bar with the caret's line and column is kept up to date but hidden (shown while a
// filter is on). Texts cross this class as UTF-8. GUI thread only.
class TLogViewFrame : public QWidget {
public:
    // Fills the host panel. The file name is where Open, Save and Save As start; the title goes into the
    // print job's name. `owner` is the window the dialogs belong to.
    TLogViewFrame(QWidget* owner, QWidget* hostPanel, std::string fileName, std::string title);

    void AppendLine(const std::string& text);
    void UpdateLastLine(const std::string& text, int count, int position);
    void Clear();
    void ScrollToTop();
    void ScrollToEnd();
    // The fixed-pitch font the log window uses.
    void UseFixedFont();
    // On: lines wrap at the view's width and only the vertical scroll bar shows.
    void SetWordWrap(bool on);
    void SetEditable(bool on);
    // Rich text: files are saved as Rich Text Format and the file dialogs offer ".rtf".
    void SetRichText(bool on);
    void UpdateFileFilters();
    void UpdateStatus();

    bool Find(const std::string& text, bool matchCase, bool wholeWord, bool down);
    bool ReplaceSelection(const std::string& findText, const std::string& replacement);
    int ReplaceAll(const std::string& findText, const std::string& replacement, bool matchCase,
                   bool wholeWord);
    void Filter(const std::string& phrase, bool caseSensitive);
    void RemoveFilter();
    bool IsFiltered() const { return core->IsFiltered(); }

    // Asks to save a modified text first; errors are shown in the error box and leave the text as it was.
    void Open();
    // Save and Save As write the whole text, also while a filter shows only some of it.
    // Writes to the frame's file name, else asks for one; false when the text was not saved.
    bool Save();
    // The picker offers the file last opened or saved as, else the frame's file name. Cancelling it counts
    // as success.
    bool SaveAs();
    void Print();
    void ToggleStyle(TextStyle style) { core->ToggleStyle(style); }

    std::string GetText() const;
    TextViewCore& Core() const { return *core; }

private:
    void BuildMenu();
    void ShowMenu(const QPoint& position);
    // The picker's title, the file filters of the mode and the mode's filter.
    FileDialogSetup DialogSetup(const std::string& title) const;
    bool WriteTo(const std::string& path, QString& error) const;

    const std::string fileName;
    const std::string title;
    // The file last opened or saved as, where Save As starts.
    std::string shownFile;
    QPlainTextEdit* const log;
    QStatusBar* const statusBar;
    QMenu* const popupMenu;
    TextViewCore* const core;
    bool richText = false;
    int filterIndex = 1;
};

} // namespace Gui
