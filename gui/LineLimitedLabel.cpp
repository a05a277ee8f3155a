#include "gui/LineLimitedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace Gui {

namespace {

// Where each line of the paragraph starts when it is wrapped at the width.
std::vector<int> LineStarts(const QString& paragraph, const QFont& font, int width) {
    if (paragraph.isEmpty())
        return {0};
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    return starts;
}

// The line with an ellipsis at its end, shortened to fit the width.
QString WithEllipsis(QString line, const QFontMetrics& metrics, int width) {
    const QChar ellipsis(0x2026);
    while (!line.isEmpty() && metrics.horizontalAdvance(line + ellipsis) > width)
        line.chop(1);
    return line + ellipsis;
}

} // namespace

LineLimitedLabel::LineLimitedLabel(int lines, QWidget* parent)
    : QLabel(parent), maxLines(std::max(1, lines)) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QStringList LineLimitedLabel::ShownLines() const {
    return Lines(width());
}

int LineLimitedLabel::TextWidth(int width) const {
    const QMargins margins = contentsMargins();
    return std::max(1, width - margins.left() - margins.right() - 2 * margin());
}

int LineLimitedLabel::HeightOf(int lineCount) const {
    const QMargins margins = contentsMargins();
    return lineCount * fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * margin();
}

QStringList LineLimitedLabel::Lines(int width) const {
    if (text().isEmpty())
        return {};
    const int textWidth = TextWidth(width);
    const QStringList paragraphs = text().split('\n');
    int budget = maxLines;
    QStringList shown;
    int i = 0;
    for (; i < paragraphs.size() && budget > 0; ++i) {
        // One line is kept for each paragraph after this one.
        const int later = static_cast<int>(paragraphs.size()) - 1 - i;
        budget -= AddParagraph(shown, paragraphs[i], std::max(1, budget - later), textWidth);
    }
    // More paragraphs than lines: the last line says that more follows.
    if (i < paragraphs.size() && !shown.isEmpty() && !shown.last().endsWith(QChar(0x2026)))
        shown.last() = WithEllipsis(shown.last(), fontMetrics(), textWidth);
    return shown;
}

int LineLimitedLabel::AddParagraph(QStringList& shown, const QString& paragraph, int allowed,
                                   int textWidth) const {
    const std::vector<int> starts = LineStarts(paragraph, font(), textWidth);
    const int count = static_cast<int>(starts.size());
    const int kept = std::min(count, allowed);
    for (int line = 0; line < kept; ++line) {
        const int end = line + 1 < count ? starts[line + 1] : static_cast<int>(paragraph.size());
        shown << paragraph.mid(starts[line], end - starts[line]).trimmed();
    }
    if (count > allowed)
        shown.last() =
            fontMetrics().elidedText(paragraph.mid(starts[allowed - 1]).trimmed(), Qt::ElideRight, textWidth);
    return kept;
}

int LineLimitedLabel::heightForWidth(int width) const {
    return HeightOf(static_cast<int>(Lines(width).size()));
}

QSize LineLimitedLabel::sizeHint() const {
    const int lines = std::max<int>(1, static_cast<int>(Lines(std::max(width(), minimumWidth())).size()));
    return {minimumWidth(), HeightOf(lines)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    return {minimumWidth(), HeightOf(1)};
}

void LineLimitedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int spacing = fontMetrics().lineSpacing();
    int top = area.top();
    for (const QString& line : ShownLines()) {
        const QRect row(area.left(), top, area.width(), spacing);
        style()->drawItemText(&painter, row, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), line,
                              foregroundRole());
        top += spacing;
    }
}

} // namespace Gui
