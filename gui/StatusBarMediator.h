#pragma once

#include <QPointer>

#include <string>

class QLabel;
class QStatusBar;

namespace Gui {

// Gives a status bar a fixed number of text panels, side by side; the last one takes the rest of the bar.
// Panel i is a QLabel named "Panel" + i inside the bar. An index outside the panels is ignored. GUI thread
// only; the bar is not owned.
class StatusBarMediator {
public:
    StatusBarMediator(QStatusBar* bar, int panelCount);

    void SetWidth(int index, int width);
    // The panel wraps its text into at most `lines` lines (LineLimitedLabel); set before its width.
    void SetLineLimit(int index, int lines);
    void SetText(int index, const std::string& text);
    void ClearText(int index);
    std::string GetText(int index) const;
    void SetVisible(bool visible);

private:
    QLabel* Panel(int index) const;

    QPointer<QStatusBar> bar;
    const int panelCount;
};

} // namespace Gui
