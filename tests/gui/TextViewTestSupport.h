#pragma once

#include "gui/LogViewFrame.h"
#include "utils/StringUtils.h"

#include "tests/gui/GuiTestSupport.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

// What the text-view tests share: a window holding a log view frame, and the view's lines.
namespace GuiTest {

// The lines of a view's text; an empty text has none.
inline std::vector<std::string> LinesOf(const std::string& text) {
    if (text.empty())
        return {};
    return Utils::SplitString(text, '\n');
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
    return Utils::JoinStrings(lines, "\n");
}

// A window whose panel holds a frame as the log window holds it: read-only, no file name.
class FrameWindow {
public:
    explicit FrameWindow(const std::string& fileName = {}, const std::string& title = "Korvane Log")
        : window(std::make_unique<QWidget>()), panel(new QWidget(window.get())),
          frame(new Gui::TLogViewFrame(window.get(), panel, fileName, title)),
          log(Child<QPlainTextEdit>(frame, "Log")) {
        (new QVBoxLayout(window.get()))->addWidget(panel);
        window->resize(700, 400);
    }

    void SetLines(const std::vector<std::string>& lines) const {
        frame->Core().SetText(QString::fromStdString(JoinLines(lines)));
    }
    std::vector<std::string> Lines() const { return LinesOf(frame->GetText()); }
    std::string Selected() const { return log->textCursor().selectedText().toStdString(); }
    void Select(int start, int end) const {
        QTextCursor cursor = log->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        log->setTextCursor(cursor);
    }
    void Caret(int position) const { Select(position, position); }

    std::unique_ptr<QWidget> window;
    QWidget* panel;
    Gui::TLogViewFrame* frame;
    QPlainTextEdit* log;
};

} // namespace GuiTest
