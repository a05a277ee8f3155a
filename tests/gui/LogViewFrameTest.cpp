/*
 * Tests of the log view frame, each built on its own FrameWindow, which holds the frame and its
 * text edit. A test appends or sets lines, places the caret or selection by character position,
 * drives keys, menus and dialogs, and then reads back the text, cursor, scroll bars, status bar or
 * captured message boxes. Tests that measure scrolling or the lines in view call Core().Flush()
 * and process events first. Find, Replace and Replace All are tested as tables of cases whose
 * positions are traced against the two lines of FindText.
 */
#include "gui/LogViewFrame.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TextViewTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Gui;
using GuiTest::Child;
using GuiTest::FrameWindow;
using Lines = std::vector<std::string>;

// Two hundred numbered lines overflow the view, and a last line of accented letters, a euro sign
// and a character beyond the Basic Multilingual Plane must come back unchanged.
TEST(LogViewFrame, AppendedLinesEndTheTextAndScrollToIt) {
    FrameWindow view;
    view.window->show();
    EXPECT_TRUE(view.Lines().empty());
    for (int i = 0; i < 200; ++i)
        view.frame->AppendLine("line " + std::to_string(i));
    view.frame->AppendLine("Ärger: ä ö ü € 𝄞");
    ASSERT_EQ(view.Lines().size(), 201u);
    EXPECT_EQ(view.Lines().front(), "line 0");
    EXPECT_EQ(view.Lines().back(), "Ärger: ä ö ü € 𝄞");
    // characterCount() includes the closing paragraph separator, so characterCount() - 1 is the
    // last caret position. For "ab", the count is 3 and the end is 2.
    EXPECT_EQ(view.log->textCursor().position(), view.log->document()->characterCount() - 1);
    EXPECT_EQ(view.log->verticalScrollBar()->value(), view.log->verticalScrollBar()->maximum());
    // Without this check, a log short enough to fit would pass the line above with a maximum of 0.
    EXPECT_GT(view.log->verticalScrollBar()->maximum(), 0);

    view.frame->ScrollToTop();
    EXPECT_EQ(view.log->textCursor().position(), 0);
    EXPECT_EQ(view.log->verticalScrollBar()->value(), 0);
    view.frame->Clear();
    EXPECT_TRUE(view.Lines().empty());
}

TEST(LogViewFrame, CaretKeysMoveThroughALongReadOnlyLog) {
    FrameWindow view;
    view.window->show();
    for (const std::string& line : GuiTest::NumberedLines(5000))
        view.frame->AppendLine(line);
    // Flushing puts all 5000 lines in the document before the shared check moves the caret through
    // them.
    view.frame->Core().Flush();
    GuiTest::ExpectCaretKeysMoveInAReadOnlyView(view.log);
    // Also in the view a filter leaves (every line holds "line").
    view.frame->Filter("line", false);
    GuiTest::ExpectCaretKeysMoveInAReadOnlyView(view.log);
}

// A run keeps logging while the operator reads: the view follows new lines only while it shows the end. After
// Ctrl+Home the caret and the first line stay where they were as lines arrive; Ctrl+End follows again.
TEST(LogViewFrame, NewLinesAreFollowedOnlyWhileTheViewShowsTheEnd) {
    FrameWindow view;
    view.window->show();
    for (const std::string& line : GuiTest::NumberedLines(2000))
        view.frame->AppendLine(line);
    view.frame->Core().Flush();
    // The block under a point two pixels above the viewport's bottom edge is the last line at
    // least partly shown.
    const auto lastInView = [&] {
        const QRect shown = view.log->viewport()->rect();
        return view.log->cursorForPosition(QPoint(1, shown.bottom() - 2)).blockNumber();
    };
    const auto arrive = [&](int count) {
        for (int i = 0; i < count; ++i)
            view.frame->AppendLine("arrived " + std::to_string(i));
        view.frame->Core().Flush();
        QApplication::processEvents();
    };
    // The lines are numbered 0 to 1999; 1998 is accepted because the last line may be cut off at
    // the bottom.
    EXPECT_GE(lastInView(), 1998);
    QTest::keyClick(view.log, Qt::Key_Home, Qt::ControlModifier);
    arrive(30);
    // Thirty arrivals after Ctrl+Home must move neither the caret nor the scroll bar.
    EXPECT_EQ(view.log->textCursor().position(), 0);
    EXPECT_EQ(view.log->verticalScrollBar()->value(), 0);
    QTest::keyClick(view.log, Qt::Key_End, Qt::ControlModifier);
    arrive(30);
    EXPECT_TRUE(view.log->textCursor().atEnd());
    // After 2030 lines, the last block is number 2029.
    EXPECT_EQ(lastInView(), view.log->document()->blockCount() - 1);
}

TEST(LogViewFrame, UpdateLastLineKeepsAProgressLineInPlace) {
    struct Case {
        Lines before;
        std::string text;
        int count;
        int position;
        Lines after;
        const char* why;
    };
    // As the cases trace it, an empty view appends, and a count below 1 replaces the last line
    // whole. Otherwise, count characters from position in the last line and in the new text are
    // compared; equal pieces replace, different ones append. For example, from 3 with count 9,
    // both "a: Uploading 1" and "b: Uploading 2" give "Uploading", so the line is replaced. With
    // count 6 from 0, "abc" gives "abc" but "abcdef" gives "abcdef", so the new text is appended.
    const std::vector<Case> cases = {
        {{}, "Uploading 10%", 10, 0, {"Uploading 10%"}, "an empty view gets the line appended"},
        {{}, "Uploading 10%", 0, 0, {"Uploading 10%"}, "also with count 0"},
        {{"first", "anything"}, "Uploading 10%", 0, 0, {"first", "Uploading 10%"}, "count 0 replaces"},
        {{"first", "anything"}, "Uploading 10%", -3, 0, {"first", "Uploading 10%"}, "below 1 replaces"},
        {{"first", "Uploading 10%"}, "Uploading 20%", 10, 0, {"first", "Uploading 20%"}, "same piece"},
        {{"first", "Zipping 10%"},
         "Uploading 20%",
         10,
         0,
         {"first", "Zipping 10%", "Uploading 20%"},
         "different piece appends"},
        {{"first", "a: Uploading 1"}, "b: Uploading 2", 9, 3, {"first", "b: Uploading 2"}, "piece from 3"},
        {{"first", "short"}, "shorts", 4, 20, {"first", "shorts"}, "both pieces empty past the end"},
        {{"first", "abc"}, "abcdef", 6, 0, {"first", "abc", "abcdef"}, "a longer piece differs"},
    };
    for (const Case& c : cases) {
        // A fresh window for each case makes the starting lines exactly those in before.
        FrameWindow view;
        view.SetLines(c.before);
        view.frame->UpdateLastLine(c.text, c.count, c.position);
        EXPECT_EQ(view.Lines(), c.after) << c.why;
    }
}

TEST(LogViewFrame, StatusShowsLineAndColumnOfTheSelectionStart) {
    FrameWindow view;
    view.SetLines({"first line", "second line"});
    auto* status = Child<QStatusBar>(view.frame, "StatusBar");
    // The window is never shown here, so the bar is not visible, yet its message is still read.
    EXPECT_FALSE(status->isVisible());
    view.Select(13, 17); // "cond" in the second line
    EXPECT_EQ(status->currentMessage(), "Line: 2  Col: 3");
    view.Caret(0);
    EXPECT_EQ(status->currentMessage(), "Line: 1  Col: 1");
}

// "alpha" at 0, 12 and 18 ("alphabet"); "Alpha" at 6; in the second line "ALPHA" at 32 and "Ärger" at 38.
const Lines FindText = {"alpha Alpha alpha alphabet", "beta ALPHA Ärger"};

TEST(LogViewFrame, FindDownAndUpWithCaseAndWholeWord) {
    struct Step {
        int selectStart;
        int selectEnd;
        std::string text;
        bool matchCase;
        bool wholeWord;
        bool down;
        int foundAt; // -1: nothing found, selection unchanged
    };
    // The second line starts at 27, after the 26-character first line and its separator. So
    // "ALPHA" is at 32, "Ärger" is at 38 and the text ends at 43. Searching down starts at the
    // selection's end; searching up takes the nearest match that ends at or before the selection's
    // start. For example, the match at 12 ends at 17, which is not past 18.
    const std::vector<Step> steps = {
        {0, 0, "alpha", false, false, true, 0},
        {0, 5, "alpha", false, false, true, 6},    // from the selection's end
        {0, 5, "alpha", true, false, true, 12},    // case: skips "Alpha"
        {13, 13, "alpha", true, false, true, 18},  // inside a word without whole word
        {13, 13, "alpha", true, true, true, 0},    // whole word: "alphabet" is not one; on from the start
        {13, 13, "alpha", false, true, true, 32},  // ...but "ALPHA" in line 2 is
        {18, 23, "alpha", true, false, false, 12}, // up: nearest ending before the selection
        {14, 14, "alpha", false, false, false, 6}, // up: the one overlapping the caret is not taken
        {5, 5, "alpha", false, false, false, 0},   // up: ends exactly at the caret
        {0, 0, "alpha", false, false, false, 32},  // up from the start goes on from the end
        {43, 43, "alpha", false, false, true, 0},  // down from the end goes on from the start
        {43, 43, "ärger", false, false, false, 38},
        {0, 0, "ärger", false, false, true, 38}, // Unicode letters compare without case
        {0, 0, "gamma", false, false, true, -1},
        {43, 43, "gamma", false, false, false, -1},
        {0, 0, "alpha", true, true, false, 12}, // up, past the start: "alpha" at 12 is the last whole one
    };
    for (const Step& s : steps) {
        FrameWindow view;
        view.SetLines(FindText);
        view.Select(s.selectStart, s.selectEnd);
        const bool found = view.frame->Find(s.text, s.matchCase, s.wholeWord, s.down);
        const QTextCursor cursor = view.log->textCursor();
        EXPECT_EQ(found, s.foundAt >= 0) << s.text << " from " << s.selectStart;
        if (s.foundAt >= 0) {
            EXPECT_EQ(cursor.selectionStart(), s.foundAt) << s.text << " from " << s.selectStart;
            // The selection covers exactly the find text, counted in QString (UTF-16) units.
            EXPECT_EQ(cursor.selectionEnd() - cursor.selectionStart(),
                      static_cast<int>(QString::fromStdString(s.text).size()));
        } else {
            // When nothing is found, the selection must stay exactly as it was set.
            EXPECT_EQ(cursor.selectionStart(), s.selectStart);
            EXPECT_EQ(cursor.selectionEnd(), s.selectEnd);
        }
    }
}

TEST(LogViewFrame, FindNextFromTheEndOfTheLogFindsFromTheTopOrSaysSo) {
    FrameWindow view;
    view.window->show();
    // The lines are appended, which leaves the caret at the end of the log, where the shared check
    // starts.
    for (const std::string& line : GuiTest::FindLog)
        view.frame->AppendLine(line);
    GuiTest::ExpectFindFromTheEnd(view.frame->Core());
}

TEST(LogViewFrame, TheFindDialogSearchesFromTheViewAndF3FindsAgain) {
    FrameWindow view;
    view.window->show();
    view.SetLines(FindText);
    QTest::keyClick(view.log, Qt::Key_F, Qt::ControlModifier);
    auto* dialog = view.frame->Core().Dialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Find");
    EXPECT_FALSE(Child<QLineEdit>(dialog, "ReplaceText")->isVisible());
    QTest::keyClicks(Child<QLineEdit>(dialog, "FindText"), "alpha");
    Child<QCheckBox>(dialog, "MatchCase")->setChecked(true);
    GuiTest::Screenshot(dialog, "find-dialog");
    // With Match Case set and the caret at 0, Find Next selects "alpha" at 0.
    QTest::mouseClick(Child<QPushButton>(dialog, "FindNextButton"), Qt::LeftButton);
    EXPECT_EQ(view.log->textCursor().selectionStart(), 0);
    // F3 repeats the search from the selection's end: it skips "Alpha" at 6 and stops at 12.
    QTest::keyClick(view.log, Qt::Key_F3);
    EXPECT_EQ(view.log->textCursor().selectionStart(), 12);
    QTest::keyClick(view.log, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(LogViewFrame, ReplaceActsOnlyOnASelectionEqualToTheFindText) {
    FrameWindow view;
    view.frame->SetEditable(true);
    view.SetLines({"Alpha alpha"});
    view.Select(0, 5);                                            // "Alpha"
    // The selection must equal the find text exactly; a difference in case alone leaves it
    // untouched, and so does a text that is merely a prefix.
    EXPECT_FALSE(view.frame->ReplaceSelection("alpha", "omega")); // differs in case only
    EXPECT_FALSE(view.frame->ReplaceSelection("alph", "omega"));
    view.Caret(6);
    EXPECT_FALSE(view.frame->ReplaceSelection("alpha", "omega")); // no selection
    view.Select(6, 11);
    EXPECT_TRUE(view.frame->ReplaceSelection("alpha", "omega"));
    EXPECT_EQ(view.Lines(), Lines{"Alpha omega"});
}

TEST(LogViewFrame, ReplaceAllCountsThroughoutTheDocumentOrTheSelection) {
    struct Case {
        Lines before;
        int selectStart;
        int selectEnd;
        std::string find;
        std::string replacement;
        bool matchCase;
        bool wholeWord;
        Lines after;
        std::string message;
    };
    // With no selection the whole document is searched, and with one only the selection is. In the
    // first case, matching without case or whole word finds 4: "aa" twice, "Aa" and the start of
    // "aab". Match Case and Whole Word drop "Aa" and "aab", leaving 2. The selection from 0 to 8
    // holds the matches at 0, 3 and 6; each "bbbb" adds 2 to the range's end, which reaches 14,
    // while the fourth match sits at 15. The message says "replacement" for a count of 1 and
    // "replacements" otherwise.
    const std::vector<Case> cases = {
        {{"aa aa", "Aa aab"},
         0,
         0,
         "aa",
         "b",
         false,
         false,
         {"b b", "b bb"},
         "4 replacements made throughout document"},
        {{"aa aa", "Aa aab"},
         0,
         0,
         "aa",
         "b",
         true,
         true,
         {"b b", "Aa aab"},
         "2 replacements made throughout document"},
        // The range's end moves with each longer replacement: the fourth "aa" stays.
        {{"aa aa aa aa"},
         0,
         8,
         "aa",
         "bbbb",
         false,
         false,
         {"bbbb bbbb bbbb aa"},
         "3 replacements made throughout selection"},
        {{"one match"},
         0,
         0,
         "match",
         "hit",
         false,
         false,
         {"one hit"},
         "1 replacement made throughout document"},
        {{"no hit"}, 0, 0, "zzz", "y", false, false, {"no hit"}, "0 replacements made throughout document"},
        {{"a hit"}, 0, 1, "hit", "y", false, false, {"a hit"}, "0 replacements made throughout selection"},
    };
    for (const Case& c : cases) {
        // Message boxes are captured instead of shown; each case must raise exactly one
        // information box carrying its count.
        GuiTest::ScriptedMessageBoxes boxes;
        FrameWindow view;
        view.frame->SetEditable(true);
        view.SetLines(c.before);
        view.Select(c.selectStart, c.selectEnd);
        view.frame->ReplaceAll(c.find, c.replacement, c.matchCase, c.wholeWord);
        EXPECT_EQ(view.Lines(), c.after) << c.message;
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].kind, MessageKind::Information);
    }
}

TEST(LogViewFrame, TheReplaceDialogReplacesAll) {
    GuiTest::ScriptedMessageBoxes boxes;
    FrameWindow view;
    view.SetLines({"WARN: a", "WARN: b"});
    view.frame->SetEditable(true);
    view.frame->Core().ShowReplace();
    auto* dialog = view.frame->Core().Dialog();
    EXPECT_EQ(dialog->windowTitle(), "Replace");
    // The Replace form of the dialog hides the Direction group.
    EXPECT_FALSE(Child<QWidget>(dialog, "Direction")->isVisible());
    QTest::keyClicks(Child<QLineEdit>(dialog, "FindText"), "WARN");
    QTest::keyClicks(Child<QLineEdit>(dialog, "ReplaceText"), "Warning");
    // No selection has been made, so Replace All covers the whole document and replaces both
    // "WARN".
    QTest::mouseClick(Child<QPushButton>(dialog, "ReplaceAllButton"), Qt::LeftButton);
    EXPECT_EQ(view.Lines(), (Lines{"Warning: a", "Warning: b"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "2 replacements made throughout document");
}

TEST(LogViewFrame, AReadOnlyViewOffersFindFilterSelectAllCopyAndPrint) {
    FrameWindow view;
    auto* menu = Child<QMenu>(view.frame, "PopupMenu");
    const auto visibleItems = [menu] {
        std::vector<std::string> names;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible())
                names.push_back(action->objectName().toStdString());
        return names;
    };
    EXPECT_TRUE(view.log->isReadOnly());
    // A read-only view offers these five items, in this order; making the view editable brings the
    // count of visible items to 10.
    EXPECT_EQ(visibleItems(), (Lines{"PopupMenuFind", "PopupMenuFilter", "PopupMenuSelectAll",
                                     "PopupMenuCopy", "PopupMenuPrint"}));
    view.frame->SetEditable(true);
    EXPECT_FALSE(view.log->isReadOnly());
    EXPECT_EQ(visibleItems().size(), 10u);
    EXPECT_EQ(GuiTest::MenuCaption(menu->actions()[0]), "Find");
    GuiTest::ExpectMnemonics(*menu);

    view.SetLines({"copy me"});
    Child<QAction>(menu, "PopupMenuSelectAll")->trigger();
    EXPECT_EQ(view.Selected(), "copy me");
}

TEST(LogViewFrame, StyleKeysToggleTheSelectionsStyle) {
    FrameWindow view;
    view.frame->SetEditable(true);
    view.window->show();
    view.SetLines({"plain bold"});
    view.Select(6, 10);
    // QTextCursor::charFormat() gives the format of the character before the position, so
    // formatAt(8) reads position 7, inside "bold", and formatAt(3) reads position 2, inside
    // "plain".
    const auto formatAt = [&](int position) {
        QTextCursor probe(view.log->document());
        probe.setPosition(position);
        return probe.charFormat();
    };
    QTest::keyClick(view.log, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(formatAt(8).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(3).fontWeight(), QFont::Bold);
    QTest::keyClick(view.log, Qt::Key_U, Qt::ControlModifier);
    QTest::keyClick(view.log, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(formatAt(8).fontUnderline());
    EXPECT_TRUE(formatAt(8).fontItalic());
    // A second Ctrl+B on the same selection removes the bold, while the underline and italic stay;
    // the text itself never changes.
    QTest::keyClick(view.log, Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(formatAt(8).fontWeight(), QFont::Bold);
    EXPECT_EQ(view.Lines(), Lines{"plain bold"});
    // A line appended after styled text is plain.
    view.frame->AppendLine("next");
    view.frame->Core().Flush();
    // The position before the end reads the format of the last character of "next".
    EXPECT_FALSE(formatAt(view.log->document()->characterCount() - 1).fontItalic());
}

} // namespace
