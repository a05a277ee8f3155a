#pragma once

#include "gui/LogViewFrame.h"
#include "utils/StringUtils.h"

#include "tests/gui/GuiTestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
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

// "line 1" to "line <count>", one line of each ten longer than the rest.
inline std::vector<std::string> NumberedLines(int count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (int i = 1; i <= count; ++i)
        lines.push_back("line " + std::to_string(i) + (i % 10 ? "" : " : a longer line of the log"));
    return lines;
}

// The caret keys of a read-only view, driven in a shown edit over a text long enough to scroll: each key
// moves the caret (and Shift selects), Ctrl+End brings the last line into view and Ctrl+Home the first, and
// the text stays as it was.
inline void ExpectCaretKeysMoveInAReadOnlyView(QPlainTextEdit* edit) {
    ASSERT_TRUE(edit->isReadOnly());
    ASSERT_TRUE(edit->isVisible());
    QCoreApplication::processEvents(); // lays the window out, as before an operator's first key
    const QString text = edit->toPlainText();
    const QScrollBar* scroll = edit->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the text must be longer than the view";
    const auto caretLine = [edit] { return edit->textCursor().blockNumber(); };
    const auto caretColumn = [edit] { return edit->textCursor().positionInBlock(); };
    // The caret's line whole in the view.
    const auto caretInView = [edit] { return edit->viewport()->rect().contains(edit->cursorRect()); };
    const auto press = [edit](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(edit, key, modifiers);
    };
    QTextCursor start(edit->document());
    edit->setTextCursor(start);

    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(edit->textCursor().position(), edit->document()->characterCount() - 1);
    EXPECT_GE(scroll->value(), scroll->maximum() - 1);
    EXPECT_TRUE(caretInView()) << "the last line is in view";

    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(edit->textCursor().position(), 0);
    EXPECT_EQ(scroll->value(), 0);

    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(caretLine(), 2);
    press(Qt::Key_End);
    EXPECT_EQ(caretColumn(), edit->textCursor().block().length() - 1);
    press(Qt::Key_Home);
    EXPECT_EQ(caretColumn(), 0);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(caretColumn(), 2);
    press(Qt::Key_Left);
    press(Qt::Key_Up);
    EXPECT_EQ(caretLine(), 1);
    EXPECT_EQ(caretColumn(), 1);
    EXPECT_FALSE(edit->textCursor().hasSelection());

    press(Qt::Key_Home);
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(edit->textCursor().selectedText(),
              edit->document()->findBlockByNumber(1).text() + QChar(0x2029));
    press(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(edit->textCursor().selectionEnd(), edit->document()->characterCount() - 1);
    EXPECT_EQ(edit->textCursor().selectionStart(), edit->document()->findBlockByNumber(1).position());

    press(Qt::Key_PageUp);
    EXPECT_LT(caretLine(), edit->document()->blockCount() - 1);
    EXPECT_TRUE(caretInView());
    press(Qt::Key_X);
    press(Qt::Key_Delete);
    EXPECT_EQ(edit->toPlainText(), text) << "read-only";
}

// The control lies whole inside its window.
inline bool WholeInside(const QWidget* window, const QWidget* control) {
    return window->rect().contains(QRect(control->mapTo(window, QPoint(0, 0)), control->size()));
}

// What the real message box that `raise` brings up says; the box (and the screen with it) is saved as the
// screenshot `name` (and `name`-screen), then closed with OK.
inline std::string SaidInABox(const std::string& name, const std::function<void()>& raise) {
    std::string said;
    WhenModal([&said, name](QWidget* box) {
        said = static_cast<QMessageBox*>(box)->text().toStdString();
        QTest::qWait(50); // drawn, with its frame
        Screenshot(box, name);
        ScreenScreenshot(name + "-screen");
        QTest::mouseClick(Child<QPushButton>(box, "OkButton"), Qt::LeftButton);
    });
    raise();
    return said;
}

// A log with one warning, for the searches from its end.
inline const std::vector<std::string> FindLog = {
    "2024-05-01 10:00:00 : Korvane started.",
    "2024-05-01 10:00:01 WARN: Upload failed: L001.p190",
    "2024-05-01 10:00:02 : Run complete: 0 processed, 1 failed",
};

// Find Next, and F3 in the view, with the caret at the end of FindLog, where the log's caret stays: the
// warning is found from the top, upwards too; a text that is not there, or not among the lines a filter
// shows, is said in an information box and the selection stays.
inline void ExpectFindFromTheEnd(Gui::TextViewCore& core) {
    QPlainTextEdit* edit = core.Edit();
    core.Flush();
    ASSERT_EQ(edit->toPlainText().toStdString(), JoinLines(FindLog));
    const int end = edit->document()->characterCount() - 1;
    ASSERT_EQ(edit->textCursor().position(), end);
    const int warning = static_cast<int>(edit->toPlainText().indexOf("WARN"));
    ScriptedMessageBoxes boxes;
    core.ShowFind();
    Gui::FindReplaceDialog* dialog = core.Dialog();
    auto* findText = Child<QLineEdit>(dialog, "FindText");
    auto* findNext = Child<QPushButton>(dialog, "FindNextButton");
    const auto selection = [edit] {
        const QTextCursor cursor = edit->textCursor();
        return std::pair(cursor.selectionStart(), cursor.selectionEnd());
    };

    findText->setText("warn");
    QTest::mouseClick(findNext, Qt::LeftButton);
    EXPECT_EQ(selection(), std::pair(warning, warning + 4));
    QTest::mouseClick(findNext, Qt::LeftButton); // the only one: found again
    EXPECT_EQ(selection(), std::pair(warning, warning + 4));
    edit->setTextCursor(QTextCursor(edit->document()));
    Child<QWidget>(dialog, "DirectionUp")->setProperty("checked", true);
    QTest::mouseClick(findNext, Qt::LeftButton);
    EXPECT_EQ(selection(), std::pair(warning, warning + 4));
    Child<QWidget>(dialog, "DirectionDown")->setProperty("checked", true);
    EXPECT_TRUE(boxes.shown.empty());

    findText->setText("L002.p190");
    QTest::mouseClick(findNext, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Cannot find \"L002.p190\".");
    EXPECT_EQ(boxes.shown[0].kind, Gui::MessageKind::Information);
    EXPECT_EQ(selection(), std::pair(warning, warning + 4));
    QTest::keyClick(edit, Qt::Key_F3);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "Cannot find \"L002.p190\".");

    core.Filter("started", false);
    findText->setText("WARN");
    QTest::keyClick(edit, Qt::Key_F3);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].text, "Cannot find \"WARN\" in the lines the filter shows.");
    core.RemoveFilter();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

// The status bar says that a filter is on, which phrases it keeps lines by and how many lines it shows of
// how many, as lines come; the label (and, where the bar is shown only then, the bar) goes with the filter.
inline void ExpectTheFilterShownWhileOn(Gui::TextViewCore& core, QStatusBar* statusBar, bool barAlwaysShown) {
    ASSERT_NE(statusBar, nullptr);
    ASSERT_TRUE(statusBar->window()->isVisible());
    auto* label = Child<QLabel>(statusBar, "FilterStatus");
    ASSERT_NE(label, nullptr);
    core.SetText(QString::fromStdString(JoinLines(FindLog)));
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(statusBar->isVisible(), barAlwaysShown);

    core.Filter("WARN", true);
    EXPECT_TRUE(statusBar->isVisible());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), "Filter \"WARN\" (case sensitive): 1 of 3 lines shown");
    core.AppendLine("2024-05-01 10:00:03 WARN: Upload failed: L002.p190");
    core.AppendLine("2024-05-01 10:00:04 : Run complete: 0 processed, 1 failed");
    core.Flush();
    EXPECT_EQ(label->text().toStdString(), "Filter \"WARN\" (case sensitive): 2 of 5 lines shown");
    core.Filter("l002", false);
    EXPECT_EQ(label->text().toStdString(),
              "Filter \"WARN\" (case sensitive) and \"l002\": 1 of 5 lines shown");
    EXPECT_TRUE(label->isVisible());

    core.RemoveFilter();
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(statusBar->isVisible(), barAlwaysShown);
    EXPECT_EQ(core.FilterStatusText(), "");

    core.SetText("one line");
    core.Filter("nowhere", false);
    EXPECT_EQ(label->text().toStdString(), "Filter \"nowhere\": 0 of 1 line shown");
    core.SetText("new text"); // ends the filter
    EXPECT_FALSE(label->isVisible());
}

// When the filter goes, the caret and the selection stay on their lines: the caret's line at its row in the
// view when it was in view, else the top line at the top. The lines are told apart by their text.
inline void ExpectThePlaceKeptWhenTheFilterGoes(Gui::TextViewCore& core) {
    QPlainTextEdit* edit = core.Edit();
    ASSERT_TRUE(edit->isVisible());
    core.SetText(QString::fromStdString(JoinLines(NumberedLines(3000))));
    QScrollBar* scroll = edit->verticalScrollBar();
    const auto topLine = [edit] { return edit->cursorForPosition(QPoint(0, 0)).block().text(); };
    const auto caretLine = [edit] { return edit->textCursor().block().text(); };
    for (const bool caretInView : {true, false}) {
        core.Filter("7", false);
        QCoreApplication::processEvents(); // lays out the status bar that says so
        QTextCursor cursor(edit->document()->findBlockByNumber(200));
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 2);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 5);
        edit->setTextCursor(cursor);
        if (!caretInView)
            scroll->setValue(scroll->value() + 300);
        const QString caret = caretLine();
        const QString selected = edit->textCursor().selectedText();
        const int caretRow = edit->cursorRect().top();
        const QString top = topLine();
        ASSERT_EQ(edit->viewport()->rect().contains(edit->cursorRect()), caretInView);

        core.RemoveFilter();
        QCoreApplication::processEvents();
        EXPECT_FALSE(core.IsFiltered());
        EXPECT_EQ(caretLine(), caret) << caretInView;
        EXPECT_EQ(edit->textCursor().selectedText(), selected) << caretInView;
        if (caretInView)
            EXPECT_EQ(edit->cursorRect().top(), caretRow);
        else
            EXPECT_EQ(topLine(), top);
        EXPECT_NE(topLine(), "line 1");
    }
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
