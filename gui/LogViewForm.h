#pragma once

#include "gui/TextViewCore.h"

#include <QWidget>

#include <string>
#include <vector>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace Gui {

class TLogViewObserver {
public:
    virtual void OnLogViewClosed() = 0;

protected:
    ~TLogViewObserver() = default;
};

// A stand-alone text window that does not block the program: the text in a fixed-pitch font with a context
// menu (Previous and Next numbered file, Find, Replace, Filter, Select All, Copy, Paste, Print, Save As,
// Open, Close), the caret's line and column in the status bar, and optionally a header line above the text
// and a footer with a Clear button. The program shows fixed texts in it read-only (ShowLines), which hides
// Replace and Paste; an editable text takes no edits while a filter is on. The header,
// footer, numbered files, the question about saving and hiding instead of closing are off unless switched
// on. Texts cross this class as UTF-8. GUI thread only.
class TLogView : public QWidget {
public:
    // A new viewer over the owner with the caption and the lines, read-only, shown; it frees itself when
    // closed. No lines: no viewer.
    static TLogView* ShowLines(QWidget* owner, const std::string& caption,
                               const std::vector<std::string>& lines);

    explicit TLogView(QWidget* owner);

    // Back to the defaults: header, footer, Previous and Next hidden, no question about saving, closing
    // frees the window, not modified, no filter.
    void Init();
    // Each entry is added as it is; one holding line feeds gives several lines.
    void SetLines(const std::vector<std::string>& lines);
    // The file shown: the title of print jobs and where Save writes.
    void SetFileName(const std::string& name);
    const std::string& GetFileName() const { return fileName; }
    void SetReadOnly(bool on);
    void Clear();
    void ScrollToTop();
    void UpdateStatus();

    bool IsHeaderVisible() const;
    void ResetHeaderSelection();
    void SetHeaderVisible(bool on);
    void SetHeaderText(const std::string& text);
    std::string GetHeaderText() const;
    void SetFooterVisible(bool on);
    void SetNumberedFilesVisible(bool on);
    // On: closing a modified text asks "Save changes?".
    void SetAskToSave(bool on) { askToSave = on; }
    // Off: closing only hides the viewer.
    void SetCloseFrees(bool on);
    void AddObserver(TLogViewObserver* observer);

    // Shows the chosen file; the viewer's file name stays as it was, Save As offers the chosen one.
    void Open();
    // Takes the file's name and shows it, when it exists.
    void OpenNumberedFile(const std::string& name);
    void Print();
    // SaveFile and SaveAs write the whole text, also while a filter shows only some of it.
    // Writes to the file name, else asks for a name.
    bool SaveFile();
    // Starts at the file shown, under its name. The saved file becomes the viewer's file name and caption.
    // False when the user cancelled, refused to overwrite, or the file could not be written (the name stays).
    bool SaveAs();
    // The extension of every pattern of the save filter but "*", in filter order.
    void ParseFilterExtensions();
    const std::vector<std::string>& GetSaveExtensions() const { return saveExtensions; }

    std::string GetText() const;
    TextViewCore& Core() const { return *core; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildPanels();
    void BuildMenu();
    void ShowMenu(const QPoint& position);
    void TellObservers();
    bool ReadFile(const std::string& path, QString& text, bool reportErrors) const;
    // With the header visible, the header line (and the caption) above the text.
    QString WithHeader(QString text, bool withCaption) const;
    bool WriteAs(const std::string& path, QString& error) const;
    int FilterIndexFor(const std::string& name) const;

    QWidget* headerPanel = nullptr;
    QLineEdit* headerLog = nullptr;
    QPlainTextEdit* mainLog = nullptr;
    QWidget* footerPanel = nullptr;
    QPushButton* clearLogButton = nullptr;
    QStatusBar* statusBar = nullptr;
    QMenu* popupMenu = nullptr;
    TextViewCore* core = nullptr;

    std::string fileName;
    std::string folder;
    // The file last opened or saved, where Save As starts.
    std::string shownFile;
    bool askToSave = false;
    bool closeFrees = true;
    std::vector<std::string> saveExtensions;
    int saveFilterIndex = 1;
    std::vector<TLogViewObserver*> observers;
};

} // namespace Gui
