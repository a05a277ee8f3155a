#pragma once

#include <QPointer>

#include <string>
#include <vector>

class QPlainTextEdit;
class QWidget;

// Plain read-only text views that stand in for the program's text viewer and log view frame until those are
// in: the project dialog's format help and the update dialog's what's-new text are shown through these
// alone. GUI thread only.
namespace Gui {

// A non-modal window over the owner with the caption and the lines, read-only, shown and scrolled to the
// top; it frees itself when closed. No lines: no window.
QWidget* ShowTextLines(QWidget* owner, const std::string& caption, const std::vector<std::string>& lines);

// A read-only text view with word wrap filling a host panel.
class WhatsNewView {
public:
    explicit WhatsNewView(QWidget* hostPanel);

    void Clear();
    void AppendLine(const std::string& text);
    void ScrollToTop();
    std::string Text() const;

private:
    QPointer<QPlainTextEdit> view;
};

} // namespace Gui
