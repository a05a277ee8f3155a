/*
 * Embeds a log text pane, with its own status bar and context menu, into a host panel. Appended
 * lines and search, replace and filter calls are converted from UTF-8 and passed to a
 * TextViewCore. The constructor leaves the pane read-only, unwrapped and plain, which hides the
 * file actions, Replace and Paste until SetEditable turns them on. Open, Save, Save As and Print
 * work on the same edit; richText picks both the dialog filters and the format written. fileName
 * is where Save writes, and shownFile, set by Open and Save As, is where Save As starts.
 */
#include "gui/LogViewFrame.h"

#include "app/AppDefinitions.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"
#include "gui/TextFiles.h"
#include "gui/TextPrinting.h"
#include "gui/WidgetHelpers.h"
#include "utils/ApplicationUtils.h"

#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QVBoxLayout>

namespace Gui {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The core's owner is the given form, or the frame itself when ownerForm is null.
TLogViewFrame::TLogViewFrame(QWidget* ownerForm, QWidget* hostPanel, std::string name, std::string printTitle)
    : QWidget(hostPanel), fileName(std::move(name)), title(std::move(printTitle)),
      log(new QPlainTextEdit(this)), statusBar(new QStatusBar(this)), popupMenu(new QMenu(this)),
      core(new TextViewCore(log, ownerForm ? ownerForm : this)) {
    log->setObjectName("Log");
    statusBar->setObjectName("StatusBar");
    popupMenu->setObjectName("PopupMenu");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(log);
    layout->addWidget(statusBar);
    statusBar->hide();
    FillHostPanel(hostPanel, this);

    log->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
    // Hidden but kept up to date; shown while a filter is active, to say so.
    core->ShowStatusIn(*statusBar, true);
    core->EnableStyleKeys(true);
    BuildMenu();
    SetWordWrap(false);
    SetRichText(false);
    // Read-only by default, which also hides Open, Save and Save As from the menu just built;
    // BuildMenu must run before SetEditable, which looks the actions up by name.
    SetEditable(false);
    UpdateStatus();
}

void TLogViewFrame::BuildMenu() {
    QMenu& menu = *popupMenu;
    AddMenuItem(menu, "PopupMenuFind", "&Find", [this] { core->ShowFind(); });
    AddMenuItem(menu, "PopupMenuReplace", "&Replace", [this] { core->ShowReplace(); });
    AddMenuItem(menu, "PopupMenuFilter", "Fil&ter", [this] { core->PromptFilter(); });
    menu.addSeparator();
    AddMenuItem(menu, "PopupMenuSelectAll", "Select &All", [this] { log->selectAll(); });
    AddMenuItem(menu, "PopupMenuCopy", "&Copy", [this] { log->copy(); });
    AddMenuItem(menu, "PopupMenuPaste", "&Paste", [this] { core->Paste(); });
    menu.addSeparator();
    AddMenuItem(menu, "PopupMenuOpen", "&Open", [this] { Open(); });
    AddMenuItem(menu, "PopupMenuSave", "&Save", [this] { Save(); });
    AddMenuItem(menu, "PopupMenuSaveAs", "Sa&ve As", [this] { SaveAs(); });
    menu.addSeparator();
    AddMenuItem(menu, "PopupMenuPrint", "Pr&int", [this] { Print(); });
    // Object names are how SetEditable finds these actions later.
    core->EnableWhileEditing(
        {menu.findChild<QAction*>("PopupMenuReplace"), menu.findChild<QAction*>("PopupMenuPaste")});
}

void TLogViewFrame::ShowMenu(const QPoint& position) {
    // While a filter runs, the text it reads must stay as it is.
    if (!core->IsFiltering())
        popupMenu->popup(log->viewport()->mapToGlobal(position));
}

void TLogViewFrame::AppendLine(const std::string& text) {
    core->AppendLine(Q(text));
}

void TLogViewFrame::UpdateLastLine(const std::string& text, int count, int position) {
    core->UpdateLastLine(Q(text), count, position);
}

void TLogViewFrame::Clear() {
    core->Clear();
}

void TLogViewFrame::ScrollToTop() {
    core->ScrollToTop();
}

void TLogViewFrame::ScrollToEnd() {
    core->ScrollToEnd();
}

void TLogViewFrame::UseFixedFont() {
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void TLogViewFrame::SetWordWrap(bool on) {
    // Wrapping at the widget width makes a horizontal scroll bar useless, so it is switched off;
    // without wrap it appears only when a line is wider than the view.
    log->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    log->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TLogViewFrame::SetEditable(bool on) {
    core->SetReadOnly(!on);
    // A read-only log keeps no undo history, which would grow with every line.
    log->setUndoRedoEnabled(on);
    // Every file action is hidden on a read-only log, so Open cannot replace the log's text from
    // the menu.
    for (const char* name :
         {"PopupMenuReplace", "PopupMenuPaste", "PopupMenuOpen", "PopupMenuSave", "PopupMenuSaveAs"})
        popupMenu->findChild<QAction*>(name)->setVisible(on);
}

void TLogViewFrame::SetRichText(bool on) {
    richText = on;
    UpdateFileFilters();
}

void TLogViewFrame::UpdateFileFilters() {
    // Rich text starts the dialogs at the third filter, otherwise at the first; DialogSetup builds
    // the list from the same flag.
    filterIndex = richText ? 3 : 1;
}

FileDialogSetup TLogViewFrame::DialogSetup(const std::string& title) const {
    FileDialogSetup setup;
    setup.title = title;
    // The order here is what filterIndex counts; the rich-text entry exists only when richText is
    // on, and comes before All Files.
    setup.filter = std::string(App::TextFilter) + std::string(App::LogFilter) +
                   (richText ? std::string(App::RichTextFilter) : std::string()) +
                   std::string(App::AllFilesFilter);
    setup.filterIndex = filterIndex;
    return setup;
}

void TLogViewFrame::UpdateStatus() {
    statusBar->showMessage(core->StatusText());
}

bool TLogViewFrame::Find(const std::string& text, bool matchCase, bool wholeWord, bool down) {
    return core->Find(Q(text), {matchCase, wholeWord, down});
}

bool TLogViewFrame::ReplaceSelection(const std::string& findText, const std::string& replacement) {
    return core->ReplaceSelection(Q(findText), Q(replacement));
}

int TLogViewFrame::ReplaceAll(const std::string& findText, const std::string& replacement, bool matchCase,
                              bool wholeWord) {
    return core->ReplaceAll(Q(findText), Q(replacement), matchCase, wholeWord);
}

void TLogViewFrame::Filter(const std::string& phrase, bool caseSensitive) {
    core->Filter(Q(phrase), caseSensitive);
}

void TLogViewFrame::RemoveFilter() {
    core->RemoveFilter();
}

void TLogViewFrame::Open() {
    if (core->IsModified()) {
        // A modified text is offered for saving first; Cancel, or Yes with a Save that returns
        // false, leaves the text as it was.
        const int answer = InformationBox("Save changes?", MB_YESNOCANCEL);
        if (answer == IDCANCEL || (answer == IDYES && !Save()))
            return;
    }
    core->CloseFindDialog();
    FileDialogSetup setup = DialogSetup("Open File");
    // The dialog is prepared from fileName, not from shownFile.
    InitOpenDialog(setup, fileName, {});
    const std::vector<std::string> chosen = PickFiles(setup);
    if (chosen.empty())
        return;
    QString text;
    QString error;
    // Unlike TLogView, the message carries the reader's error text.
    if (!ReadTextFile(Q(chosen.front()), text, error)) {
        ErrorBox("Unable to open file:\n\n    " + chosen.front() + "\n\n" + error.toStdString());
        return;
    }
    // Only the text and shownFile change; fileName, where Save writes, stays the same.
    core->SetText(text);
    shownFile = chosen.front();
}

bool TLogViewFrame::WriteTo(const std::string& path, QString& error) const {
    // The whole text, also while a filter shows only some of it.
    const QByteArray bytes = richText ? ToRtf(core->FullDocument()) : PlainTextBytes(core->FullText());
    return WriteFileBytes(Q(path), bytes, error);
}

bool TLogViewFrame::Save() {
    QString error;
    // An empty name or a failed write falls back to the dialog.
    if (fileName.empty() || !WriteTo(fileName, error))
        return SaveAs();
    core->SetModified(false);
    return true;
}

bool TLogViewFrame::SaveAs() {
    FileDialogSetup setup = DialogSetup("Save File");
    // Starts at the last opened or saved file, else at fileName; a successful save changes
    // shownFile only, so Save keeps writing to fileName.
    InitSaveDialog(setup, shownFile.empty() ? fileName : shownFile, {});
    const std::vector<std::string> chosen = PickFiles(setup);
    if (chosen.empty())
        return true;
    QString error;
    if (!WriteTo(chosen.front(), error)) {
        ErrorBox("Unable to save file:\n\n    " + chosen.front() + "\n\n" + error.toStdString());
        return false;
    }
    shownFile = chosen.front();
    core->SetModified(false);
    return true;
}

void TLogViewFrame::Print() {
    // Job title: the caption GetApplicationCaption returns, plus " - " and the print title when
    // one was given; TLogForm passes its window title here.
    std::string jobTitle = Utils::GetApplicationCaption("");
    if (!title.empty())
        jobTitle += " - " + title;
    QString error;
    // The core is flushed before the edit's own document is handed to the printer.
    core->Flush();
    if (!PrintDocument(*log->document(), {Q(jobTitle), -1}, error))
        ErrorBox("Unable to print:\n\n    " + jobTitle + "\n\n" + error.toStdString());
}

std::string TLogViewFrame::GetText() const {
    return core->Text().toStdString();
}

} // namespace Gui
