#include "gui/TextViewFilter.h"

#include "gui/TextLines.h"
#include "utils/StringUtils.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <utility>

namespace Gui {

namespace {

// A running filter lets events through this often, so Esc and the log's hand-overs are served, and looks
// at the clock after each chunk of lines.
constexpr auto EventInterval = std::chrono::milliseconds(10);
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

} // namespace

TextViewFilter::TextViewFilter(QPlainTextEdit* textEdit) : edit(textEdit) {}

QTextDocument& TextViewFilter::Model() const {
    return model ? *model : *edit->document();
}

bool TextViewFilter::Run(const QString& phrase, bool caseSensitive, const std::function<Served()>& serve) {
    TextFilter step;
    step.Add(phrase, caseSensitive);
    QTextDocument* source = edit->document();
    // Owned here until it is shown: the edit may go while the filter lets events through.
    std::unique_ptr<QTextDocument> view = NewViewDocument(*source);
    std::vector<int> keptLines;
    bool tailKept = false;
    if (!CollectMatches(*source, step, *view, keptLines, tailKept, serve))
        return false;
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
    ToStart();
    return true;
}

// Writes the kept lines of the source into the view. False when the view went while events were let
// through.
bool TextViewFilter::CollectMatches(const QTextDocument& source, const TextFilter& step, QTextDocument& view,
                                    std::vector<int>& keptLines, bool& tailKept,
                                    const std::function<Served()>& serve) {
    KeptLines kept(view, keptLines);
    EventTicker ticker;
    int count = 0;
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        if (++count % LinesPerClockCheck == 0) {
            kept.Write();
            if (ticker.Due()) {
                const Served served = serve();
                if (served == Served::Gone)
                    return false;
                if (served == Served::Stop) {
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

std::unique_ptr<QTextDocument> TextViewFilter::NewViewDocument(const QTextDocument& like) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(like.defaultFont());
    document->setDocumentMargin(like.documentMargin());
    document->setUndoRedoEnabled(like.isUndoRedoEnabled());
    return document;
}

void TextViewFilter::Remove() {
    if (!model)
        return;
    // With no line shown there is no place to keep.
    const bool keepPlace = !HoldsNoLine(*edit->document());
    const Place place = ModelPlace();
    Drop();
    if (keepPlace)
        GoTo(place);
    else
        ToStart();
}

void TextViewFilter::Drop() {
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
}

void TextViewFilter::ToStart() {
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    edit->setTextCursor(cursor);
    edit->verticalScrollBar()->setValue(0);
}

// The model's line of a line of the view.
int TextViewFilter::ModelLine(int viewLine) const {
    if (!model)
        return viewLine;
    if (shownLines.empty())
        return 0;
    return shownLines[std::clamp<size_t>(viewLine, 0, shownLines.size() - 1)];
}

TextViewFilter::Place TextViewFilter::ModelPlace() const {
    const QTextCursor cursor = edit->textCursor();
    const QTextBlock anchor = edit->document()->findBlock(cursor.anchor());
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

void TextViewFilter::GoTo(const Place& place) {
    const QTextDocument& document = *edit->document();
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

QStringList TextViewFilter::Append(const QStringList& lines) {
    QStringList shown;
    if (!model || lines.isEmpty())
        return shown;
    int modelLine = LineCount(*model);
    AppendLines(*model, lines.join(u'\n'));
    bool matches = false;
    for (const QString& line : lines) {
        // A text with line feeds is several lines.
        const int count = static_cast<int>(line.count(u'\n')) + 1;
        matches = filter.Matches(line);
        if (matches) {
            shown.push_back(line);
            for (int i = 0; i < count; ++i)
                shownLines.push_back(modelLine + i);
        }
        modelLine += count;
    }
    modelTailShown = matches;
    return shown;
}

bool TextViewFilter::ReplaceTail(const QString& text) {
    if (!model)
        return false;
    const bool matches = filter.Matches(text);
    if (modelTailShown && matches) {
        ReplaceLastLine(*edit->document(), text);
        return false;
    }
    if (modelTailShown) {
        RemoveLastLine(*edit->document());
        if (!shownLines.empty())
            shownLines.pop_back();
        modelTailShown = false;
        return false;
    }
    if (!matches)
        return false;
    shownLines.push_back(model->blockCount() - 1);
    modelTailShown = true;
    return true;
}

void TextViewFilter::Clear() {
    modelTailShown = false;
    if (!model)
        return;
    model->clear();
    shownLines.clear();
}

QString TextViewFilter::StatusText() const {
    if (!model)
        return {};
    return QStringLiteral("Filter %1: %2 of %3 shown")
        .arg(filter.Describe())
        .arg(LineCount(*edit->document()))
        .arg(QString::fromStdString(Utils::FormatCount(LineCount(*model), "line")));
}

} // namespace Gui
