#include "gui/LogForm.h"
#include "gui/LogViewFrame.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TextViewTestSupport.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// A run keeps logging while the operator reads. A line wider than the view (a long file name) must not
// carry the view sideways, and the view keeps following the end as lines come, where the operator left it
// sideways.
namespace {

using namespace Gui;
using GuiTest::FrameWindow;

// A log line naming a file whose name alone is 110 characters long.
std::string LongLine() {
    return "2024-05-01 10:00:00 :     Uploading /data/survey/P1/" + std::string(100, 'L') + "1001.p190 to P1";
}

class Follow {
public:
    explicit Follow(QPlainTextEdit* log) : log(log) {}

    QScrollBar* Sideways() const { return log->horizontalScrollBar(); }
    QScrollBar* Down() const { return log->verticalScrollBar(); }
    // The number of the last line that shows at the bottom of the view.
    int LastLineInView() const {
        const QRect shown = log->viewport()->rect();
        return log->cursorForPosition(QPoint(1, shown.bottom() - 2)).blockNumber();
    }
    int LastLine() const { return log->document()->blockCount() - 1; }
    // Lines arrive through the frame, and the window has its events (its scroll bars come and go).
    void Arrive(TLogViewFrame& frame, int count, const std::string& text = "arrived ") const {
        for (int i = 0; i < count; ++i)
            frame.AppendLine(text + std::to_string(i));
        frame.Core().Flush();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QPlainTextEdit* const log;
};

// The log window as at 800x600 (the test screen): a run logs a file name too wide for it, then goes on.
TEST(LogViewFollow, ALongLineKeepsTheLogWindowAtItsLeftAndFollowingTheEnd) {
    TestSupport::TempDir folder;
    TLogForm form(nullptr, nullptr, folder.File("Korvane.ini"));
    form.Initialise();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TLogViewFrame& frame = *form.GetLogView();
    const Follow view(frame.Core().Edit());
    view.Arrive(frame, 60, "before ");
    frame.AppendLine(LongLine());
    frame.Core().Flush();
    EXPECT_GT(view.Sideways()->maximum(), 0) << "the line is wider than the view";
    EXPECT_EQ(view.Sideways()->value(), 0) << "the other lines would look blank";
    view.Arrive(frame, 1, "after ");
    EXPECT_EQ(view.Sideways()->value(), 0);
    EXPECT_EQ(view.LastLineInView(), view.LastLine());

    // The long line last in the log, then many more lines: still at the left, still following.
    frame.AppendLine(LongLine());
    view.Arrive(frame, 0);
    EXPECT_EQ(view.Sideways()->value(), 0);
    for (int round = 0; round < 5; ++round) {
        view.Arrive(frame, 7);
        EXPECT_EQ(view.Sideways()->value(), 0) << round;
        EXPECT_EQ(view.LastLineInView(), view.LastLine()) << round;
    }
    QTest::qWait(50);
    GuiTest::Screenshot(&form, "log-window-long-line");
}

// A view 600 pixels wide (the log window beside the main window on a large screen); the operator scrolls
// sideways to read the long line's end: the view keeps that left edge and goes on following; after
// Ctrl+Home it stays put, and Ctrl+End brings following back, with the left edge where it was.
TEST(LogViewFollow, FollowingKeepsTheLeftEdgeWhereTheReaderLeftIt) {
    FrameWindow window;
    window.window->resize(600, 400);
    window.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window.get()));
    TLogViewFrame& frame = *window.frame;
    const Follow view(window.log);
    view.Arrive(frame, 100, "before ");
    frame.AppendLine(LongLine());
    view.Arrive(frame, 3);
    ASSERT_GT(view.Sideways()->maximum(), 0);
    EXPECT_EQ(view.Sideways()->value(), 0);

    // A few characters in: the short lines still show their ends.
    const int left = std::min(40, view.Sideways()->maximum() / 2);
    view.Sideways()->setValue(left);
    view.Arrive(frame, 20);
    EXPECT_EQ(view.Sideways()->value(), left);
    EXPECT_EQ(view.LastLineInView(), view.LastLine());
    QTest::qWait(50);
    GuiTest::Screenshot(window.window.get(), "log-view-scrolled-sideways");

    QTest::keyClick(window.log, Qt::Key_Home, Qt::ControlModifier);
    view.Arrive(frame, 20);
    EXPECT_EQ(view.Down()->value(), 0);

    view.Sideways()->setValue(left);
    QTest::keyClick(window.log, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.LastLineInView(), view.LastLine());
    view.Arrive(frame, 20);
    EXPECT_EQ(view.LastLineInView(), view.LastLine());
    EXPECT_EQ(view.Sideways()->value(), left);
    // Ctrl+End onto the long line, last in the log, does not carry the view to its far right either.
    QTest::keyClick(window.log, Qt::Key_Home, Qt::ControlModifier);
    frame.AppendLine(LongLine());
    view.Arrive(frame, 0);
    view.Sideways()->setValue(left);
    QTest::keyClick(window.log, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(window.log->textCursor().atEnd());
    EXPECT_EQ(view.Sideways()->value(), left);
    view.Arrive(frame, 5);
    EXPECT_EQ(view.Sideways()->value(), left);
    EXPECT_EQ(view.LastLineInView(), view.LastLine());
}

} // namespace
