#include "gui/TextViewCore.h"

#include "gui/DialogForm.h"
#include "gui/ExceptionGuard.h"
#include "gui/MessageBoxes.h"
#include "gui/WaitCursor.h"
#include "utils/StringUtils.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace Gui {

namespace {

// A running filter lets events through this often, so Esc and the log's hand-overs are served, and looks
// at the clock after each chunk of lines.
constexpr auto EventInterval = std::chrono::milliseconds(10);
// Each change of the text costs the view a layout pass, so lines that come close together are shown
// together, at most this long after they came.
constexpr int FlushIntervalMs = 20;
constexpr int LinesPerClockCheck = 1024;

class EventTicker {
public:
    bool Due() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < EventInterval)
            return false;
        last = now;
        return true;
    }

private:
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

// Puts the lines a filter keeps into the view's document a chunk at a time, so a long filter never holds
// them twice.
class KeptLines {
public:
    KeptLines(QTextDocument& document, std::vector<int>& numbers) : cursor(&document), numbers(numbers) {}

    void Add(const QString& line, int number) {
        chunk.push_back(line);
        numbers.push_back(number);
    }
    void Write() {
        if (chunk.isEmpty())
            return;
        if (written)
            cursor.insertBlock();
        cursor.insertText(chunk.join(u'\n'));
        written = true;
        chunk.clear();
    }

private:
    QTextCursor cursor;
    QStringList chunk;
    std::vector<int>& numbers;
    bool written = false;
};

bool HoldsNoLine(const QTextDocument& document) {
    return document.isEmpty() && document.blockCount() <= 1;
}

int LineCount(const QTextDocument& document) {
    return HoldsNoLine(document) ? 0 : document.blockCount();
}

// New lines are plain, whatever style the line before them has.
void AppendToDocument(QTextDocument& document, const QString& text) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    if (!HoldsNoLine(document))
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(text, QTextCharFormat());
}

void ReplaceLastLine(QTextDocument& document, const QString& text) {
    QTextCursor cursor(document.lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text, QTextCharFormat());
}

void RemoveLastLine(QTextDocument& document) {
    const QTextBlock last = document.lastBlock();
    QTextCursor cursor(last);
    if (const QTextBlock previous = last.previous(); previous.isValid())
        cursor.setPosition(previous.position() + previous.length() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

QTextDocument::FindFlags FindFlags(bool matchCase, bool wholeWord) {
    QTextDocument::FindFlags flags;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord)
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

} // namespace

TextViewCore::TextViewCore(QPlainTextEdit* textEdit, QWidget* ownerWindow)
    : QObject(textEdit), edit(textEdit), owner(ownerWindow), dialog(new FindReplaceDialog(ownerWindow)),
      flushTimer(new QTimer(this)) {
    connect(dialog, &FindReplaceDialog::FindNext, this, Guarded([this] { FindAgain(); }));
    connect(dialog, &FindReplaceDialog::Replace, this,
            Guarded([this] { ReplaceSelection(dialog->FindText(), dialog->ReplaceText()); }));
    connect(dialog, &FindReplaceDialog::ReplaceAll, this, Guarded([this] {
                const FindReplaceDialog::Options options = dialog->GetOptions();
                ReplaceAll(dialog->FindText(), dialog->ReplaceText(), options.matchCase, options.wholeWord);
            }));
    flushTimer->setSingleShot(true);
    flushTimer->setInterval(FlushIntervalMs);
    connect(flushTimer, &QTimer::timeout, this, Guarded([this] { Flush(); }));
    const auto status = [this] { emit StatusChanged(StatusText()); };
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, status);
    connect(edit, &QPlainTextEdit::selectionChanged, this, status);
    edit->installEventFilter(this);
}

QTextDocument& TextViewCore::ModelDocument() const {
    return model ? *model : *edit->document();
}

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
    if (!model) {
        AppendToView(lines.join(u'\n'));
        return;
    }
    int modelLine = LineCount(*model);
    AppendToDocument(*model, lines.join(u'\n'));
    QStringList shown;
    for (const QString& line : lines) {
        // A text with line feeds is several lines.
        const int count = static_cast<int>(line.count(u'\n')) + 1;
        if (filter.Matches(line)) {
            shown.push_back(line);
            for (int i = 0; i < count; ++i)
                shownLines.push_back(modelLine + i);
        }
        modelLine += count;
    }
    modelTailShown = filter.Matches(lines.back());
    if (!shown.isEmpty())
        AppendToView(shown.join(u'\n'));
    TellFilter();
}

// New lines are followed while the view shows the end with the caret there; a reader who moved away from it
// (Ctrl+Home, a found text, the scroll bar) keeps the place until they come back to the end.
void TextViewCore::AppendToView(const QString& text) {
    const bool following = IsShowingEnd();
    AppendToDocument(ViewDocument(), text);
    if (following)
        ScrollToEnd();
}

bool TextViewCore::IsShowingEnd() const {
    const QTextCursor cursor = edit->textCursor();
    const QScrollBar* bar = edit->verticalScrollBar();
    return !cursor.hasSelection() && cursor.atEnd() && bar->value() >= bar->maximum();
}

void TextViewCore::UpdateLastLine(const QString& text, int count, int position) {
    if (Defer([this, text, count, position] { UpdateLastLine(text, count, position); }))
        return;
    Flush();
    QTextDocument& modelDocument = ModelDocument();
    if (HoldsNoLine(modelDocument)) {
        AppendLine(text);
        return;
    }
    const int from = std::max(position, 0);
    const QString last = modelDocument.lastBlock().text();
    if (count >= 1 && text.mid(from, count) != last.mid(from, count)) {
        AppendLine(text);
        return;
    }
    ReplaceLastLine(modelDocument, text);
    if (model)
        ReplaceViewTail(text);
}

// The model's last line has become `text`; the view follows it.
void TextViewCore::ReplaceViewTail(const QString& text) {
    const bool matches = filter.Matches(text);
    if (modelTailShown && matches) {
        ReplaceLastLine(ViewDocument(), text);
        return;
    }
    if (modelTailShown) {
        RemoveLastLine(ViewDocument());
        if (!shownLines.empty())
            shownLines.pop_back();
        modelTailShown = false;
    } else if (matches) {
        AppendToView(text);
        shownLines.push_back(model->blockCount() - 1);
        modelTailShown = true;
    }
    TellFilter();
}

void TextViewCore::Clear() {
    if (Defer([this] { Clear(); }))
        return;
    pending.clear();
    edit->clear();
    modelTailShown = false;
    if (model) {
        model->clear();
        shownLines.clear();
        TellFilter();
    }
}

void TextViewCore::SetText(const QString& text) {
    if (Defer([this, text] { SetText(text); }))
        return;
    pending.clear();
    DropFilter();
    edit->setPlainText(text);
    edit->document()->setModified(false);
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
    return ModelDocument();
}

bool TextViewCore::IsModified() {
    Flush();
    return edit->document()->isModified();
}

void TextViewCore::SetModified(bool modified) {
    Flush();
    ModelDocument().setModified(modified);
    ViewDocument().setModified(modified);
}

void TextViewCore::SetReadOnly(bool on) {
    edit->setReadOnly(on);
    // A read-only edit is selectable by the mouse alone.
    if (on)
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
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
    if (text.isEmpty())
        return false;
    Flush();
    const TWaitCursor wait;
    const QTextCursor selection = edit->textCursor();
    const QTextDocument::FindFlags flags = FindFlags(options.matchCase, options.wholeWord);
    const QTextDocument& document = ViewDocument();
    // A search goes on past the end from the start: the log's caret sits at its end.
    QTextCursor hit = options.down ? document.find(text, selection.selectionEnd(), flags)
                                   : FindBefore(text, flags, selection.selectionStart());
    if (hit.isNull())
        hit = options.down ? document.find(text, 0, flags)
                           : FindBefore(text, flags, document.characterCount() - 1);
    if (hit.isNull())
        return false;
    edit->setFocus();
    edit->setTextCursor(hit);
    return true;
}

// The nearest hit that ends at or before `before`.
QTextCursor TextViewCore::FindBefore(const QString& text, QTextDocument::FindFlags flags, int before) const {
    // Qt searches backwards for a hit that starts before `from`.
    const int from = before - static_cast<int>(text.size()) + 1;
    if (from <= 0)
        return {};
    return ViewDocument().find(text, from, flags | QTextDocument::FindBackward);
}

void TextViewCore::FindAgain() {
    const QString text = dialog->FindText();
    if (!text.isEmpty() && !Find(text, dialog->GetOptions()))
        InformationBox(NotFoundText(text).toStdString());
}

QString TextViewCore::NotFoundText(const QString& text) const {
    const QString said = QStringLiteral("Cannot find \"%1\"").arg(text);
    return IsFiltered() ? said + QStringLiteral(" in the lines the filter shows.") : said + u'.';
}

bool TextViewCore::ReplaceSelection(const QString& findText, const QString& replacement) {
    Flush();
    QTextCursor selection = edit->textCursor();
    if (running || !selection.hasSelection() || selection.selectedText() != findText)
        return false;
    selection.insertText(replacement);
    edit->setTextCursor(selection);
    return true;
}

int TextViewCore::ReplaceAll(const QString& findText, const QString& replacement, bool matchCase,
                             bool wholeWord) {
    if (running)
        return 0;
    Flush();
    const QTextCursor selection = edit->textCursor();
    const bool inSelection = selection.hasSelection();
    QTextDocument& document = ViewDocument();
    int position = inSelection ? selection.selectionStart() : 0;
    int end = inSelection ? selection.selectionEnd() : document.characterCount() - 1;
    int count = 0;
    QTextCursor editBlock(&document);
    editBlock.beginEditBlock();
    QTextCursor last;
    while (!findText.isEmpty()) {
        QTextCursor hit = document.find(findText, position, FindFlags(matchCase, wholeWord));
        if (hit.isNull() || hit.selectionEnd() > end)
            break;
        const int found = hit.selectionEnd() - hit.selectionStart();
        hit.insertText(replacement);
        end += static_cast<int>(replacement.size()) - found;
        position = hit.position();
        last = hit;
        ++count;
    }
    editBlock.endEditBlock();
    if (count > 0)
        edit->setTextCursor(last);
    InformationBox(Utils::FormatCount(count, "replacement") + " made " +
                   (inSelection ? "throughout selection" : "throughout document"));
    return count;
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

void TextViewCore::Filter(const QString& phrase, bool caseSensitive) {
    if (running)
        return;
    Flush();
    const TWaitCursor wait;
    running = true;
    cancelRequested = false;
    const bool wasReadOnly = edit->isReadOnly();
    // The document being read must not change under the filter while it lets events through.
    SetReadOnly(true);
    const QPointer<TextViewCore> alive(this);
    try {
        RunFilter(phrase, caseSensitive, alive);
    } catch (...) {
        if (alive)
            EndRun(wasReadOnly);
        throw;
    }
    if (alive)
        EndRun(wasReadOnly);
}

void TextViewCore::RunFilter(const QString& phrase, bool caseSensitive, const QPointer<TextViewCore>& alive) {
    TextFilter step;
    step.Add(phrase, caseSensitive);
    QTextDocument* source = edit->document();
    // Owned here until it is shown: the edit may go while the filter lets events through.
    std::unique_ptr<QTextDocument> view = NewViewDocument(*source);
    std::vector<int> keptLines;
    bool tailKept = false;
    if (!CollectMatches(*source, step, *view, keptLines, tailKept, alive))
        return;
    for (int& line : keptLines)
        line = ModelLine(line);
    // Laid out only now: a plain-text layout would lay out every chunk as it came.
    view->setDocumentLayout(new QPlainTextDocumentLayout(view.get()));
    view->setParent(edit);
    const bool first = model == nullptr;
    if (first)
        source->setParent(edit); // else the edit deletes it when it takes the view
    edit->setDocument(view.release());
    if (first) {
        model = source;
        modelTailShown = tailKept;
    } else {
        modelTailShown = modelTailShown && tailKept;
        delete source;
    }
    shownLines = std::move(keptLines);
    filter.Add(phrase, caseSensitive);
    ScrollToTop();
    TellFilter();
}

// Writes the kept lines of the source into the view. False when this object went while events were let
// through.
bool TextViewCore::CollectMatches(const QTextDocument& source, const TextFilter& step, QTextDocument& view,
                                  std::vector<int>& keptLines, bool& tailKept,
                                  const QPointer<TextViewCore>& alive) {
    KeptLines kept(view, keptLines);
    EventTicker ticker;
    int count = 0;
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        if (++count % LinesPerClockCheck == 0) {
            kept.Write();
            if (ticker.Due()) {
                QCoreApplication::processEvents();
                if (!alive)
                    return false;
                if (cancelRequested) {
                    tailKept = false;
                    return true;
                }
            }
        }
        const QString line = block.text();
        tailKept = step.Matches(line);
        if (tailKept)
            kept.Add(line, block.blockNumber());
    }
    kept.Write();
    return true;
}

std::unique_ptr<QTextDocument> TextViewCore::NewViewDocument(const QTextDocument& like) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(like.defaultFont());
    document->setDocumentMargin(like.documentMargin());
    document->setUndoRedoEnabled(like.isUndoRedoEnabled());
    return document;
}

void TextViewCore::EndRun(bool wasReadOnly) {
    SetReadOnly(wasReadOnly);
    running = false;
    const std::vector<std::function<void()>> operations = std::move(deferred);
    deferred.clear();
    for (const auto& operation : operations)
        operation();
}

void TextViewCore::RemoveFilter() {
    if (running || !model)
        return;
    Flush();
    // With no line shown there is no place to keep.
    const bool keepPlace = !HoldsNoLine(ViewDocument());
    const Place place = ModelPlace();
    DropFilter();
    if (keepPlace)
        GoTo(place);
    else
        ScrollToTop();
}

// The model's line of a line of the view. Lines typed into a filtered view have none of their own: they
// count as the last line shown.
int TextViewCore::ModelLine(int viewLine) const {
    if (!model)
        return viewLine;
    if (shownLines.empty())
        return 0;
    return shownLines[std::clamp<size_t>(viewLine, 0, shownLines.size() - 1)];
}

TextViewCore::Place TextViewCore::ModelPlace() const {
    const QTextCursor cursor = edit->textCursor();
    const QTextBlock anchor = ViewDocument().findBlock(cursor.anchor());
    const QTextBlock caret = cursor.block();
    const QTextBlock top = edit->cursorForPosition(QPoint(0, 0)).block();
    Place place;
    place.anchorLine = ModelLine(anchor.blockNumber());
    place.anchorColumn = cursor.anchor() - anchor.position();
    place.caretLine = ModelLine(caret.blockNumber());
    place.caretColumn = cursor.positionInBlock();
    place.topLine = ModelLine(top.blockNumber());
    if (edit->viewport()->rect().intersects(edit->cursorRect()))
        place.caretRow = caret.firstLineNumber() - top.firstLineNumber();
    return place;
}

void TextViewCore::GoTo(const Place& place) {
    const QTextDocument& document = ViewDocument();
    const auto line = [&document](int number) {
        return document.findBlockByNumber(std::clamp(number, 0, document.blockCount() - 1));
    };
    const auto position = [&line](int number, int column) {
        const QTextBlock block = line(number);
        return block.position() + std::clamp(column, 0, block.length() - 1);
    };
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(position(place.anchorLine, place.anchorColumn));
    cursor.setPosition(position(place.caretLine, place.caretColumn), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    const int topLine = place.caretRow >= 0 ? line(place.caretLine).firstLineNumber() - place.caretRow
                                            : line(place.topLine).firstLineNumber();
    edit->verticalScrollBar()->setValue(topLine);
}

void TextViewCore::DropFilter() {
    if (!model)
        return;
    QTextDocument* view = edit->document();
    model->setDefaultFont(view->defaultFont());
    edit->setDocument(model);
    delete view;
    model = nullptr;
    filter.Clear();
    shownLines.clear();
    modelTailShown = false;
    TellFilter();
}

void TextViewCore::ToggleStyle(TextStyle style) {
    if (running)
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
    if (!model)
        return {};
    return QStringLiteral("Filter %1: %2 of %3 shown")
        .arg(filter.Describe())
        .arg(LineCount(ViewDocument()))
        .arg(QString::fromStdString(Utils::FormatCount(LineCount(*model), "line")));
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
    if (watched != edit || event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat())
        RunGuarded([&] { HandleKey(key->key(), key->modifiers()); });
    return false;
}

void TextViewCore::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    if (key == Qt::Key_Escape) {
        CloseFindDialog();
        CancelFilter();
    } else if (key == Qt::Key_F3) {
        FindAgain();
    } else if (control && key == Qt::Key_F) {
        ShowFind();
    } else if (control && styleKeys && key == Qt::Key_B) {
        ToggleStyle(TextStyle::Bold);
    } else if (control && styleKeys && key == Qt::Key_I) {
        ToggleStyle(TextStyle::Italic);
    } else if (control && styleKeys && key == Qt::Key_U) {
        ToggleStyle(TextStyle::Underline);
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
