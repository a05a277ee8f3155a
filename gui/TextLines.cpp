#include "gui/TextLines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace Gui {

bool HoldsNoLine(const QTextDocument& document) {
    return document.isEmpty() && document.blockCount() <= 1;
}

int LineCount(const QTextDocument& document) {
    return HoldsNoLine(document) ? 0 : document.blockCount();
}

void AppendLines(QTextDocument& document, const QString& text) {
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

} // namespace Gui
