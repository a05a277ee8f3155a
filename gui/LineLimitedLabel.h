#pragma once

#include <QLabel>
#include <QStringList>

namespace Gui {

// A label that wraps its text but shows at most a number of lines, so that a long text cannot push the
// controls above it out of the window. Each line of the text (each paragraph) keeps at least one line while
// the limit allows; the first paragraph takes the lines left over. A paragraph cut short ends with an
// ellipsis, and the whole text stays the label's text(), for the tooltip and for screen readers. GUI thread
// only.
class LineLimitedLabel : public QLabel {
    Q_OBJECT

public:
    LineLimitedLabel(int maxLines, QWidget* parent);

    // The lines drawn at the label's present width.
    QStringList ShownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList Lines(int width) const;
    // Adds at most `allowed` lines of the paragraph, the last cut short when more would follow; returns how
    // many it added.
    int AddParagraph(QStringList& shown, const QString& paragraph, int allowed, int textWidth) const;
    int TextWidth(int width) const;
    int HeightOf(int lineCount) const;

    const int maxLines;
};

} // namespace Gui
