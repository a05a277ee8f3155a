#include "gui/TextViewCore.h"

#include "gui/DialogForm.h"
#include "gui/ExceptionGuard.h"
#include "gui/TextLines.h"
#include "gui/TextViewFilter.h"
#include "gui/TextViewFind.h"
#include "gui/WaitCursor.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace Gui {

namespace {

// Each change of the text costs the view a layout pass, so lines that come close together are shown
// together, at most this long after they came.
constexpr int FlushIntervalMs = 20;

} // namespace

TextViewCore::TextViewCore(QPlainTextEdit* textEdit, QWidget* ownerWindow)
    : QObject(textEdit), edit(textEdit), owner(ownerWindow), dialog(new FindReplaceDialog(ownerWindow)),
      flushTimer(new QTimer(this)), filter(std::make_unique<TextViewFilter>(textEdit)),
      find(std::make_unique<TextViewFind>(*this, dialog)) {
    flushTimer->setSingleShot(true);
    flushTimer->setInterval(FlushIntervalMs);
    connect(flushTimer, &QTimer::timeout, this, Guarded([this] { Flush(); }));
    const auto moved = [this] {
        TrackReader();
        emit StatusChanged(StatusText());
    };
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, moved);
    connect(edit, &QPlainTextEdit::selectionChanged, this, moved);
    connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { TrackReader(); });
    // The range grows with the lines, and when a line wider than the view brings the sideways bar.
    connect(edit->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { KeepFollowing(); });
    edit->installEventFilter(this);
}

TextViewCore::~TextViewCore() = default;

QTextDocument& TextViewCore::ViewDocument() const {
    return *edit->document();
}

bool TextViewCore::Defer(std::function<void()> operation) {
    if (!running)
        return false;
    deferred.push_back(std::move(operation));
    return true;
}

void TextViewCore::AppendLine(const QString& text) {
    if (Defer([this, text] { AppendLine(text); }))
        return;
    pending.push_back(text);
    if (sinceFlush.isValid() && sinceFlush.elapsed() < FlushIntervalMs) {
        if (!flushTimer->isActive())
            flushTimer->start();
        return;
    }
    Flush();
}

void TextViewCore::Flush() {
    flushTimer->stop();
    sinceFlush.start();
    if (pending.isEmpty() || running)
        return;
    const QStringList lines = std::exchange(pending, {});
    if (!filter->IsActive()) {
        AppendToView(lines.join(u'\n'));
        return;
    }
    const QStringList shown = filter->Append(lines);
    if (!shown.isEmpty())
        AppendToView(shown.join(u'\n'));
    TellFilter();
}

void TextViewCore::AppendToView(const QString& text) {
    const OwnMove own(*this);
    AppendLines(ViewDocument(), text);
    if (following)
        FollowEnd();
}

bool TextViewCore::IsShowingEnd() const {
    const QTextCursor cursor = edit->textCursor();
    const QScrollBar* bar = edit->verticalScrollBar();
    return !cursor.hasSelection() && cursor.atEnd() && bar->value() >= bar->maximum();
}

// Where the reader moved the caret or the view to says whether new lines are followed.
void TextViewCore::TrackReader() {
    if (ownMoves == 0)
        following = IsShowingEnd();
}

void TextViewCore::KeepFollowing() {
    if (ownMoves > 0 || !following)
        return;
    const OwnMove own(*this);
    QScrollBar* down = edit->verticalScrollBar();
    down->setValue(down->maximum());
}

// Sideways the view stays where it is: the caret at the end of a line wider than the view would carry it to
// that line's far right, and the other lines would look blank.
void TextViewCore::FollowEnd() {
    const OwnMove own(*this);
    QScrollBar* sideways = edit->horizontalScrollBar();
    const int left = sideways->value();
    QTextCursor cursor = edit->textCursor();
    if (cursor.hasSelection() || !cursor.atEnd()) {
        cursor.movePosition(QTextCursor::End);
        edit->setTextCursor(cursor);
    }
    QScrollBar* down = edit->verticalScrollBar();
    down->setValue(down->maximum());
    sideways->setValue(left);
    following = true;
}

void TextViewCore::UpdateLastLine(const QString& text, int count, int position) {
    if (Defer([this, text, count, position] { UpdateLastLine(text, count, position); }))
        return;
    Flush();
    QTextDocument& model = filter->Model();
    if (HoldsNoLine(model)) {
        AppendLine(text);
        return;
    }
    const int from = std::max(position, 0);
    const QString last = model.lastBlock().text();
    if (count >= 1 && text.mid(from, count) != last.mid(from, count)) {
        AppendLine(text);
        return;
    }
    const OwnMove own(*this);
    ReplaceLastLine(model, text);
    if (!filter->IsActive())
        return;
    if (filter->ReplaceTail(text))
        AppendToView(text);
    TellFilter();
}

void TextViewCore::Clear() {
    if (Defer([this] { Clear(); }))
        return;
    pending.clear();
    edit->clear();
    filter->Clear();
    // An empty view shows its end.
    following = true;
    if (filter->IsActive())
        TellFilter();
}

void TextViewCore::SetText(const QString& text) {
    if (Defer([this, text] { SetText(text); }))
        return;
    pending.clear();
    if (filter->IsActive()) {
        filter->Drop();
        ApplyEditing();
        TellFilter();
    }
    edit->setPlainText(text);
    edit->document()->setModified(false);
    // The caret starts at the top, which is the end only of an empty text.
    following = edit->document()->isEmpty();
}

QString TextViewCore::Text() {
    Flush();
    return edit->toPlainText();
}

QString TextViewCore::FullText() {
    return FullDocument().toPlainText();
}

const QTextDocument& TextViewCore::FullDocument() {
    Flush();
    return filter->Model();
}

bool TextViewCore::IsModified() {
    Flush();
    return edit->document()->isModified();
}

void TextViewCore::SetModified(bool modified) {
    Flush();
    filter->Model().setModified(modified);
    ViewDocument().setModified(modified);
}

void TextViewCore::SetReadOnly(bool on) {
    readOnly = on;
    ApplyEditing();
    TellFilter();
}

bool TextViewCore::TakesEdits() const {
    return !readOnly && !running && !filter->IsActive();
}

void TextViewCore::ApplyEditing() {
    const bool takesEdits = TakesEdits();
    edit->setReadOnly(!takesEdits);
    // A read-only edit is selectable by the mouse alone.
    if (!takesEdits)
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    dialog->SetReplaceEnabled(takesEdits);
    emit EditingChanged(takesEdits);
}

void TextViewCore::Paste() {
    if (TakesEdits())
        edit->paste();
}

void TextViewCore::EnableWhileEditing(const std::vector<QAction*>& actions) {
    for (QAction* action : actions) {
        action->setEnabled(TakesEdits());
        connect(this, &TextViewCore::EditingChanged, action, &QAction::setEnabled);
    }
}

void TextViewCore::ScrollToTop() {
    Flush();
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    edit->setTextCursor(cursor);
    edit->verticalScrollBar()->setValue(0);
}

void TextViewCore::ScrollToEnd() {
    Flush();
    FollowEnd();
}

void TextViewCore::ShowFind() {
    dialog->ShowFind();
}

void TextViewCore::ShowReplace() {
    dialog->ShowReplace();
}

void TextViewCore::CloseFindDialog() {
    dialog->hide();
}

bool TextViewCore::Find(const QString& text, const FindReplaceDialog::Options& options) {
    return find->Find(text, options);
}

void TextViewCore::FindAgain() {
    find->FindAgain();
}

bool TextViewCore::ReplaceSelection(const QString& findText, const QString& replacement) {
    return find->ReplaceSelection(findText, replacement);
}

int TextViewCore::ReplaceAll(const QString& findText, const QString& replacement, bool matchCase,
                             bool wholeWord) {
    return find->ReplaceAll(findText, replacement, matchCase, wholeWord);
}

void TextViewCore::PromptFilter() {
    if (running)
        return;
    const DialogResult answer = DialogForm::InputTextWithCheckBox(
        owner, "Filter", "Type filter phrase (cancel to remove filter):", "", "Case sensitive", false);
    if (answer.ok)
        Filter(QString::fromStdString(answer.firstText), answer.checked);
    else
        RemoveFilter();
}

bool TextViewCore::IsFiltered() const {
    return filter->IsActive();
}

void TextViewCore::Filter(const QString& phrase, bool caseSensitive) {
    if (running)
        return;
    Flush();
    const TWaitCursor wait;
    running = true;
    cancelRequested = false;
    // The document being read must not change under the filter while it lets events through.
    ApplyEditing();
    const QPointer<TextViewCore> alive(this);
    try {
        RunFilter(phrase, caseSensitive, alive);
    } catch (...) {
        if (alive)
            EndRun();
        throw;
    }
    if (alive)
        EndRun();
}

void TextViewCore::RunFilter(const QString& phrase, bool caseSensitive, const QPointer<TextViewCore>& alive) {
    const auto serve = [this, &alive] {
        QCoreApplication::processEvents();
        if (!alive)
            return TextViewFilter::Served::Gone;
        return cancelRequested ? TextViewFilter::Served::Stop : TextViewFilter::Served::GoOn;
    };
    if (filter->Run(phrase, caseSensitive, serve))
        TellFilter();
}

void TextViewCore::EndRun() {
    running = false;
    ApplyEditing();
    const std::vector<std::function<void()>> operations = std::move(deferred);
    deferred.clear();
    for (const auto& operation : operations)
        operation();
}

void TextViewCore::RemoveFilter() {
    if (running || !filter->IsActive())
        return;
    Flush();
    filter->Remove();
    ApplyEditing();
    TellFilter();
}

void TextViewCore::ToggleStyle(TextStyle style) {
    if (!TakesEdits())
        return;
    Flush();
    QTextCursor probe = edit->textCursor();
    // The style of the selection's first character, as the rest of the selection is judged by it.
    if (probe.hasSelection())
        probe.setPosition(probe.selectionStart() + 1);
    const QTextCharFormat current = probe.charFormat();
    QTextCharFormat change;
    switch (style) {
    case TextStyle::Bold:
        change.setFontWeight(current.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
        break;
    case TextStyle::Italic:
        change.setFontItalic(!current.fontItalic());
        break;
    case TextStyle::Underline:
        change.setFontUnderline(!current.fontUnderline());
        break;
    }
    edit->mergeCurrentCharFormat(change);
    edit->setFocus();
}

QString TextViewCore::StatusText() const {
    const QTextCursor cursor = edit->textCursor();
    const int start = cursor.selectionStart();
    const QTextBlock block = ViewDocument().findBlock(start);
    return QStringLiteral("Line: %1  Col: %2").arg(block.blockNumber() + 1).arg(start - block.position() + 1);
}

QString TextViewCore::FilterStatusText() const {
    const QString text = filter->StatusText();
    if (text.isEmpty() || readOnly)
        return text;
    return text + QStringLiteral("; remove the filter to edit");
}

void TextViewCore::TellFilter() {
    emit FilterChanged(FilterStatusText());
}

void TextViewCore::ShowStatusIn(QStatusBar& statusBar, bool onlyWhileFiltered) {
    auto* label = new QLabel(&statusBar);
    label->setObjectName("FilterStatus");
    // Bright enough to be seen at a glance: the view no longer shows every line.
    label->setStyleSheet(QStringLiteral("QLabel { background: #ffe680; color: black; padding: 1px 6px; }"));
    statusBar.addPermanentWidget(label);
    label->hide();
    connect(this, &TextViewCore::StatusChanged, &statusBar,
            [&statusBar](const QString& text) { statusBar.showMessage(text); });
    connect(this, &TextViewCore::FilterChanged, label,
            [label, &statusBar, onlyWhileFiltered](const QString& text) {
                label->setText(text);
                label->setVisible(!text.isEmpty());
                if (onlyWhileFiltered)
                    statusBar.setVisible(!text.isEmpty());
            });
}

bool TextViewCore::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (watched != edit || (!press && event->type() != QEvent::KeyRelease))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (press)
        return HandleKeyPress(*key);
    if (!key->isAutoRepeat())
        RunGuarded([&] { HandleKeyRelease(key->key()); });
    return false;
}

// The Ctrl keys act when pressed, while Ctrl is surely held: by the time they are released, Ctrl may have
// been let go first. Ctrl+End in a read-only view follows the end as new lines do, with the left edge kept.
// True when the key was taken; a held key's repeats are taken without acting again.
bool TextViewCore::HandleKeyPress(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (!modifiers.testFlag(Qt::ControlModifier))
        return false;
    std::function<void()> action;
    if (key.key() == Qt::Key_End && modifiers == Qt::ControlModifier && edit->isReadOnly())
        action = [this] { ScrollToEnd(); };
    else if (key.key() == Qt::Key_F)
        action = [this] { ShowFind(); };
    else if (styleKeys && key.key() == Qt::Key_B)
        action = [this] { ToggleStyle(TextStyle::Bold); };
    else if (styleKeys && key.key() == Qt::Key_I)
        action = [this] { ToggleStyle(TextStyle::Italic); };
    else if (styleKeys && key.key() == Qt::Key_U)
        action = [this] { ToggleStyle(TextStyle::Underline); };
    if (!action)
        return false;
    if (!key.isAutoRepeat() || key.key() == Qt::Key_End)
        RunGuarded(action);
    return true;
}

void TextViewCore::HandleKeyRelease(int key) {
    if (key == Qt::Key_Escape) {
        CloseFindDialog();
        CancelFilter();
    } else if (key == Qt::Key_F3) {
        FindAgain();
    }
}

QAction* AddMenuItem(QMenu& menu, const char* objectName, const QString& caption,
                     std::function<void()> handler) {
    QAction* action = menu.addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(action, &QAction::triggered, &menu,
                     Guarded([handler = std::move(handler)] { handler(); }));
    return action;
}

} // namespace Gui
