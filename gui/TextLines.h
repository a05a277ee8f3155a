#pragma once

#include <QString>

class QTextDocument;

// A text view's document taken as lines: what the view, its filter and its search share. GUI thread only.
namespace Gui {

// An empty document holds no line: its first line takes the place of the empty one.
bool HoldsNoLine(const QTextDocument& document);
int LineCount(const QTextDocument& document);

// New lines are plain, whatever style the line before them has. A text with line feeds is several lines.
void AppendLines(QTextDocument& document, const QString& text);
void ReplaceLastLine(QTextDocument& document, const QString& text);
void RemoveLastLine(QTextDocument& document);

} // namespace Gui
