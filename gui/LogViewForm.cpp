/*
 * Builds a free-standing text window around a TextViewCore that does the text work: filtering,
 * find, status and the modified flag. Around it are header and footer panels, a context menu whose
 * actions are later looked up by object name, and a status bar. Texts come in through SetLines,
 * Open or OpenNumberedFile and go out through Print, SaveFile and SaveAs, which add the header
 * line when it is visible. File state is split in three: fileName is where Save writes and what
 * Previous and Next step from, folder starts the Open dialog, and shownFile starts Save As.
 * Closing either hides the window and tells observers, or may ask about saving, then tells
 * observers and lets Qt delete the window.
 */
#include "gui/LogViewForm.h"

#include "gui/ExceptionGuard.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"
#include "gui/Placement.h"
#include "gui/TextFiles.h"
#include "gui/TextPrinting.h"
#include "gui/WaitCursor.h"
#include "gui/WidgetHelpers.h"
#include "utils/PathUtils.h"
#include "utils/StringUtils.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace Gui {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Description and pattern alternate, separated by '|'; PatternExtensions reads every second part,
// and SaveAs numbers the filters from 1 in this order.
constexpr std::string_view SaveFilter =
    "Text Files|*.txt|Log Files|*.LOG|Rich Text Files|*.rtf|All Files|*.*";
// The header shows at most this much of a file's first line.
constexpr int HeaderLength = 509;
// A page printed from the viewer leaves this share of the paper blank on each side.
constexpr double PrintMargin = 0.1;

QString FirstLine(const QString& text) {
    return text.section(u'\n', 0, 0);
}

// The pattern of each filter, in order: "txt", "LOG", "rtf", "*".
std::vector<std::string> PatternExtensions(std::string_view filter) {
    // A pattern not starting with "*." yields an empty entry, so entry i still belongs to filter i
    // + 1.
    const std::vector<std::string> parts = Utils::SplitString(filter, '|');
    std::vector<std::string> extensions;
    for (size_t i = 1; i < parts.size(); i += 2)
        extensions.push_back(parts[i].rfind("*.", 0) == 0 ? parts[i].substr(2) : std::string());
    return extensions;
}

bool SameText(const std::string& a, const char* b) {
    return QString::compare(Q(a), QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

TLogView* TLogView::ShowLines(QWidget* owner, const std::string& caption,
                              const std::vector<std::string>& lines) {
    // No window is made for an empty list. The viewer frees itself on close (Init sets that), so
    // the returned pointer is only good until the user closes it.
    if (lines.empty())
        return nullptr;
    auto* viewer = new TLogView(owner);
    viewer->setWindowTitle(Q(caption));
    viewer->SetLines(lines);
    viewer->SetReadOnly(true);
    viewer->show();
    return viewer;
}

TLogView::TLogView(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("LogView");
    setWindowTitle(QStringLiteral("LogView"));
    BuildPanels();
    BuildMenu();
    // Init runs after both builders because it hides panels and menu actions and resets the core
    // they created.
    Init();
    resize(752, 308);
    const QRect area = WorkArea();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TLogView::BuildPanels() {
    headerPanel = new QWidget(this);
    headerPanel->setObjectName("HeaderPanel");
    headerLog = new QLineEdit(headerPanel);
    headerLog->setObjectName("HeaderLog");
    headerLog->setReadOnly(true);
    headerLog->setFrame(false);
    auto* header = new QHBoxLayout(headerPanel);
    header->setContentsMargins(4, 2, 4, 2);
    header->addWidget(headerLog);

    auto* mainPanel = MakeNamed<QWidget>(this, "MainPanel");
    mainLog = MakeNamed<QPlainTextEdit>(mainPanel, "MainLog");
    FillHostPanel(mainPanel, mainLog);
    mainLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    mainLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The core wraps the edit, with this window passed as its owner; the text, filter and status
    // calls below go through it.
    core = new TextViewCore(mainLog, this);

    footerPanel = new QWidget(this);
    footerPanel->setObjectName("FooterPanel");
    clearLogButton = new QPushButton(QStringLiteral("Clear"), footerPanel);
    clearLogButton->setObjectName("ClearLogButton");
    auto* footer = new QHBoxLayout(footerPanel);
    footer->addWidget(clearLogButton);
    footer->addStretch(1);

    statusBar = new QStatusBar(this);
    statusBar->setObjectName("StatusBar");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(headerPanel);
    layout->addWidget(mainPanel, 1);
    layout->addWidget(footerPanel);
    layout->addWidget(statusBar);

    connect(clearLogButton, &QPushButton::clicked, this, Guarded([this] { Clear(); }));
    core->ShowStatusIn(*statusBar, false);
}

void TLogView::BuildMenu() {
    popupMenu = new QMenu(this);
    popupMenu->setObjectName("PopupMenu");
    QMenu& menu = *popupMenu;
    // Object names matter: SetReadOnly, SetNumberedFilesVisible and EnableWhileEditing find these
    // actions by them.
    AddMenuItem(menu, "PopupMenuPrevious", "Pre&vious",
                [this] { OpenNumberedFile(Utils::GetPreviousNumberedFile(fileName)); });
    AddMenuItem(menu, "PopupMenuNext", "&Next",
                [this] { OpenNumberedFile(Utils::GetNextNumberedFile(fileName)); });
    menu.addSeparator();
    AddMenuItem(menu, "PopupMenuFind", "&Find", [this] { core->ShowFind(); });
    AddMenuItem(menu, "PopupMenuReplace", "&Replace", [this] { core->ShowReplace(); });
    AddMenuItem(menu, "PopupMenuFilter", "Fil&ter", [this] { core->PromptFilter(); });
    menu.addSeparator();
    AddMenuItem(menu, "PopupMenuSelectAll", "Select &All", [this] { mainLog->selectAll(); });
    AddMenuItem(menu, "PopupMenuCopy", "&Copy", [this] { mainLog->copy(); });
    AddMenuItem(menu, "PopupMenuPaste", "&Paste", [this] { core->Paste(); });
    menu.addSeparator();
    AddMenuItem(menu, "PopupMenuPrint", "Pr&int", [this] {
        core->CloseFindDialog();
        Print();
    });
    AddMenuItem(menu, "PopupMenuSaveAs", "&Save As", [this] {
        core->CloseFindDialog();
        SaveAs();
    });
    AddMenuItem(menu, "PopupMenuOpen", "&Open", [this] {
        core->CloseFindDialog();
        Open();
    });
    menu.addSeparator();
    AddMenuItem(menu, "PopupMenuClose", "C&lose", [this] { close(); });
    core->EnableWhileEditing(
        {menu.findChild<QAction*>("PopupMenuReplace"), menu.findChild<QAction*>("PopupMenuPaste")});
    mainLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mainLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
}

void TLogView::ShowMenu(const QPoint& position) {
    if (!core->IsFiltering())
        popupMenu->popup(mainLog->viewport()->mapToGlobal(position));
}

void TLogView::Init() {
    SetHeaderVisible(false);
    SetFooterVisible(false);
    SetNumberedFilesVisible(false);
    core->RemoveFilter();
    core->SetModified(false);
    askToSave = false;
    saveExtensions.clear();
    SetCloseFrees(true);
}

void TLogView::SetLines(const std::vector<std::string>& lines) {
    // Joined with line feeds, so {"a", "b\nc"} shows three lines.
    core->SetText(Q(Utils::JoinStrings(lines, "\n")));
}

void TLogView::SetFileName(const std::string& name) {
    fileName = name;
    // Open's dialog starts in this folder; shownFile is reset too, so Save As starts at the same
    // file.
    folder = Utils::GetFolder(name);
    shownFile = name;
}

void TLogView::SetReadOnly(bool on) {
    core->SetReadOnly(on);
    for (const char* name : {"PopupMenuReplace", "PopupMenuPaste"})
        popupMenu->findChild<QAction*>(name)->setVisible(!on);
}

void TLogView::Clear() {
    core->Clear();
}

void TLogView::ScrollToTop() {
    core->ScrollToTop();
}

void TLogView::UpdateStatus() {
    statusBar->showMessage(core->StatusText());
}

bool TLogView::IsHeaderVisible() const {
    return !headerPanel->isHidden() && !headerLog->isHidden();
}

void TLogView::ResetHeaderSelection() {
    headerLog->setCursorPosition(0);
    headerLog->deselect();
}

void TLogView::SetHeaderVisible(bool on) {
    headerPanel->setVisible(on);
}

void TLogView::SetHeaderText(const std::string& text) {
    headerLog->setText(Q(text));
}

std::string TLogView::GetHeaderText() const {
    return headerLog->text().toStdString();
}

void TLogView::SetFooterVisible(bool on) {
    footerPanel->setVisible(on);
}

void TLogView::SetNumberedFilesVisible(bool on) {
    for (const char* name : {"PopupMenuPrevious", "PopupMenuNext"})
        popupMenu->findChild<QAction*>(name)->setVisible(on);
}

void TLogView::SetCloseFrees(bool on) {
    closeFrees = on;
    // With WA_DeleteOnClose set, an accepted close deletes the window; closeEvent ignores the
    // event when this is off, so the window survives.
    setAttribute(Qt::WA_DeleteOnClose, on);
}

void TLogView::AddObserver(TLogViewObserver* observer) {
    // Null is skipped; the same observer added twice is told twice.
    if (observer)
        observers.push_back(observer);
}

void TLogView::TellObservers() {
    for (TLogViewObserver* observer : observers)
        observer->OnLogViewClosed();
}

bool TLogView::ReadFile(const std::string& path, QString& text, bool reportErrors) const {
    QString error;
    if (ReadTextFile(Q(path), text, error))
        return true;
    if (reportErrors)
        ErrorBox("Unable to open file:\n\n" + path);
    return false;
}

void TLogView::Open() {
    FileDialogSetup setup;
    setup.title = "Open File";
    setup.filter = SaveFilter;
    InitOpenDialog(setup, folder, {});
    const std::vector<std::string> chosen = PickFiles(setup);
    if (chosen.empty())
        return;
    // fileName is left alone here, so Save still writes to the earlier file and Previous and Next
    // still step from it.
    QString text;
    if (!ReadFile(chosen.front(), text, true))
        return;
    setWindowTitle(Q(chosen.front()));
    shownFile = chosen.front();
    if (IsHeaderVisible())
        headerLog->setText(FirstLine(text).left(HeaderLength));
    const TWaitCursor wait;
    core->SetText(text);
}

void TLogView::OpenNumberedFile(const std::string& name) {
    // A name that is missing or not a regular file is ignored without a message.
    if (!QFileInfo(Q(name)).isFile())
        return;
    QString text;
    if (!ReadFile(name, text, true))
        return;
    // Swaps the old name inside the caption: with the caption "View - a.001", fileName "a.001" and
    // name "a.002", the caption becomes "View - a.002".
    setWindowTitle(windowTitle().replace(windowTitle().indexOf(Q(fileName)),
                                         static_cast<int>(fileName.size()), Q(name)));
    SetFileName(name);
    // With the header visible, the first line moves into the header uncut and the body starts at
    // the second line.
    if (IsHeaderVisible()) {
        headerLog->setText(FirstLine(text));
        text = text.section(u'\n', 1);
        ResetHeaderSelection();
    }
    core->SetText(text);
}

QString TLogView::WithHeader(QString text, bool withCaption) const {
    if (!IsHeaderVisible())
        return text;
    // The caption goes on first and the header line is then prepended before it: header "H",
    // caption "C" and text "t" give "H\nC\nt".
    if (withCaption)
        text.prepend(windowTitle() + u'\n');
    return text.prepend(headerLog->text() + u'\n');
}

void TLogView::Print() {
    QTextDocument document;
    document.setDefaultFont(mainLog->font());
    // Printed text carries the header line but no caption, in the edit's font, and the job is
    // named after fileName.
    document.setPlainText(WithHeader(core->Text(), false));
    QString error;
    if (!PrintDocument(document, {Q(fileName), PrintMargin}, error))
        ErrorBox("Unable to print:\n\n    " + fileName + "\n\n" + error.toStdString());
}

bool TLogView::WriteAs(const std::string& path, QString& error) const {
    // Header and caption go on top when the header is visible; the extension alone picks RTF over
    // plain bytes, whichever filter was chosen.
    const QString text = WithHeader(core->FullText(), true);
    if (!SameText(Utils::GetExtension(path), "rtf"))
        return WriteFileBytes(Q(path), PlainTextBytes(text), error);
    QTextDocument document;
    document.setDefaultFont(mainLog->font());
    document.setPlainText(text);
    return WriteFileBytes(Q(path), ToRtf(document), error);
}

bool TLogView::SaveFile() {
    QString error;
    // An empty name or a failed write both fall back to SaveAs; the write's error text is not
    // shown.
    if (fileName.empty() || !WriteAs(fileName, error))
        return SaveAs();
    core->SetModified(false);
    return true;
}

void TLogView::ParseFilterExtensions() {
    saveExtensions.clear();
    // From SaveFilter this gives txt, LOG and rtf. Empty entries and the "*" of All Files are
    // dropped, so index i - 1 still matches filter i for the first three.
    for (const std::string& extension : PatternExtensions(SaveFilter))
        if (!extension.empty() && extension != "*")
            saveExtensions.push_back(extension);
}

int TLogView::FilterIndexFor(const std::string& name) const {
    const std::vector<std::string> extensions = PatternExtensions(SaveFilter);
    const std::string extension = Utils::GetExtension(name);
    // Filters count from 1. The last choice is kept unless the name's extension equals a pattern
    // exactly, case included: an extension "rtf" gives 3, while "log" keeps the previous index.
    int index = saveFilterIndex;
    for (size_t i = 0; i < extensions.size(); ++i)
        if (!extension.empty() && extensions[i] == extension)
            index = static_cast<int>(i) + 1;
    return index;
}

bool TLogView::SaveAs() {
    FileDialogSetup setup;
    setup.mode = FileDialogSetup::Mode::SaveFile;
    setup.title = "Save File";
    setup.filter = SaveFilter;
    // The viewer asks about overwriting itself, once the name has its final extension.
    setup.confirmOverwrite = false;
    if (!shownFile.empty()) {
        setup.folder = Utils::GetFolder(shownFile);
        setup.fileName = Utils::GetFileName(shownFile);
    }
    ParseFilterExtensions();
    // The extension list must be parsed before the dialog, since the chosen index is mapped back
    // through it below.
    setup.filterIndex = FilterIndexFor(setup.fileName);
    const PickedFiles picked = PickFilesWithFilter(setup);
    if (picked.paths.empty())
        return false;
    saveFilterIndex = picked.filterIndex;
    std::string name = picked.paths.front();
    // Choosing Text, Log or Rich Text Files changes the name's extension to that filter's; index
    // 4, All Files, leaves the name as the dialog returned it.
    if (picked.filterIndex >= 1 && picked.filterIndex <= static_cast<int>(saveExtensions.size())) {
        name = Utils::ChangeExtension(name, saveExtensions[picked.filterIndex - 1]);
        if (Utils::EndsWith(name, "*"))
            name.pop_back();
    }
    // The overwrite question comes after the extension change, so it is about the file that will
    // really be written.
    if (QFileInfo::exists(Q(name)) && WarningBox(name + "\n\nOverwrite existing file?", MB_YESNO) != IDYES)
        return false;
    QString error;
    if (!WriteAs(name, error)) {
        ErrorBox("Unable to save file:\n\n    " + name + "\n\n" + error.toStdString());
        return false;
    }
    // Only after a successful write do the file name, folder, shownFile, caption and modified flag
    // change.
    SetFileName(name);
    core->SetModified(false);
    setWindowTitle(Q(name));
    return true;
}

std::string TLogView::GetText() const {
    return core->Text().toStdString();
}

void TLogView::closeEvent(QCloseEvent* event) {
    // Not freeing: the event is ignored, so there is no deletion and no save question, and
    // observers hear of the hide.
    if (!closeFrees) {
        event->ignore();
        hide();
        TellObservers();
        return;
    }
    if (askToSave && core->IsModified()) {
        raise();
        const int answer = WarningBox("Save changes?", MB_YESNOCANCEL);
        // Cancel, or Yes followed by a save that is cancelled or fails, keeps the window open.
        if (answer == IDCANCEL || (answer == IDYES && !SaveFile())) {
            event->ignore();
            return;
        }
    }
    // Observers are told before the event is accepted, while the window still exists.
    TellObservers();
    core->CloseFindDialog();
    event->accept();
}

void TLogView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each show refreshes the status text and puts the focus into the text.
    UpdateStatus();
    mainLog->setFocus();
}

} // namespace Gui
