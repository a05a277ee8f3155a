/*
 * Tests the line filter of the log view frame. A filter keeps the lines that hold a phrase,
 * folding case across Unicode unless case-sensitive, and RemoveFilter brings back the whole text,
 * including lines appended, updated or cleared while the filter was on. Filters stack, each
 * narrowing the one before, and a single RemoveFilter drops them all. The filter runs in pieces
 * and pauses for events; tests use QTimer::singleShot(0) to act in the first pause, either
 * pressing Esc to stop it or appending lines that must be taken in afterwards. The caret's line
 * and column must survive removing the filter.
 */
#include "gui/LogViewFrame.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TextViewTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Gui;
using GuiTest::Child;
using GuiTest::FrameWindow;
using Lines = std::vector<std::string>;

// Six lines mixing upper and lower case, with non-ASCII letters in both cases, so that case
// folding beyond ASCII can be checked.
const Lines Log = {
    "2024-05-01 10:00:00 : Korvane started.",
    "2024-05-01 10:00:01 WARN: Upload failed: L001.p190",
    "2024-05-01 10:00:02 : Ärger mit dem Server",
    "2024-05-01 10:00:03 WARN: ÄRGER beim Hochladen",
    "2024-05-01 10:00:04 : ΣΟΦΙΑ",
    "2024-05-01 10:00:05 WARN: upload failed: L002.p190",
};

// Each case filters a fresh view and checks the kept lines and that the caret sits at position 0,
// then removes the filter and expects every line back. Case-insensitive ärger keeps both Log[2]
// and Log[3], whose spellings differ in case throughout. The view counts as filtered even when it
// keeps no line.
TEST(LogViewFilter, KeepsTheLinesHoldingThePhraseFoldingUnicodeCase) {
    struct Case {
        std::string phrase;
        bool caseSensitive;
        Lines kept;
    };
    const std::vector<Case> cases = {
        {"ärger", false, {Log[2], Log[3]}},
        {"ärger", true, {}},
        {"Ärger", true, {Log[2]}},
        {"σοφια", false, {Log[4]}},
        {"upload failed", false, {Log[1], Log[5]}},
        {"upload failed", true, {Log[5]}},
        {"", false, {}}, // an empty phrase holds in no line
        {"", true, {}},
        {"nowhere", false, {}},
    };
    for (const Case& c : cases) {
        FrameWindow view;
        view.SetLines(Log);
        view.frame->Filter(c.phrase, c.caseSensitive);
        EXPECT_TRUE(view.frame->IsFiltered()) << c.phrase;
        EXPECT_EQ(view.Lines(), c.kept) << c.phrase << (c.caseSensitive ? " (case sensitive)" : "");
        EXPECT_EQ(view.log->textCursor().position(), 0);
        view.frame->RemoveFilter();
        EXPECT_FALSE(view.frame->IsFiltered());
        EXPECT_EQ(view.Lines(), Log) << c.phrase;
    }
}

TEST(LogViewFilter, AFilterOfAFilterNarrowsItAndRemovingItShowsEverything) {
    FrameWindow view;
    view.SetLines(Log);
    view.frame->Filter("WARN", true);
    // The second filter searches only what the first kept: of Log[1], Log[3] and Log[5],
    // case-insensitive upload keeps Log[1] and Log[5].
    view.frame->Filter("upload", false);
    EXPECT_EQ(view.Lines(), (Lines{Log[1], Log[5]}));
    view.frame->Filter("L002", true);
    EXPECT_EQ(view.Lines(), Lines{Log[5]});
    view.frame->RemoveFilter();
    EXPECT_EQ(view.Lines(), Log);
    view.frame->RemoveFilter(); // nothing to remove
    EXPECT_EQ(view.Lines(), Log);
}

// Appended lines go into the full text but show only if they match the filter in force, here
// case-insensitive warn.
TEST(LogViewFilter, LinesAppendedWhileFilteredShowWhenTheyMatchAndAllComeBack) {
    FrameWindow view;
    view.SetLines(Log);
    view.frame->Filter("warn", false);
    view.frame->AppendLine("10:00:06 : Korvane stopped.");
    view.frame->AppendLine("10:00:07 WARN: Database locked");
    EXPECT_EQ(view.Lines(), (Lines{Log[1], Log[3], Log[5], "10:00:07 WARN: Database locked"}));
    view.frame->RemoveFilter();
    Lines all = Log;
    all.push_back("10:00:06 : Korvane stopped.");
    all.push_back("10:00:07 WARN: Database locked");
    EXPECT_EQ(view.Lines(), all);
}

TEST(LogViewFilter, AProgressLineUpdatedWhileFilteredFollowsTheFilter) {
    FrameWindow view;
    view.SetLines({"start", "WARN retry 1"});
    view.frame->Filter("WARN", true);
    EXPECT_EQ(view.Lines(), Lines{"WARN retry 1"});
    view.frame->UpdateLastLine("WARN retry 2", 4, 0); // still matches: replaced in place
    EXPECT_EQ(view.Lines(), Lines{"WARN retry 2"});
    view.frame->UpdateLastLine("done", 0, 0); // no longer matches: leaves the view
    EXPECT_TRUE(view.Lines().empty());
    view.frame->UpdateLastLine("WARN again", 0, 0); // matches again: back at the end
    EXPECT_EQ(view.Lines(), Lines{"WARN again"});
    view.frame->UpdateLastLine("other", 5, 0); // differs: appended to the text, not shown
    EXPECT_EQ(view.Lines(), Lines{"WARN again"});
    view.frame->RemoveFilter();
    // Without the filter, the lines replaced in place are gone and only the last form, WARN again,
    // remains, followed by the appended line.
    EXPECT_EQ(view.Lines(), (Lines{"start", "WARN again", "other"}));
}

// Clear empties the whole text, not only the shown lines, yet the filter stays on and goes on
// sorting the lines appended afterwards.
TEST(LogViewFilter, ClearWhileFilteredEmptiesTheTextAndTheFilterGoesOn) {
    FrameWindow view;
    view.SetLines(Log);
    view.frame->Filter("WARN", true);
    view.frame->Clear();
    EXPECT_TRUE(view.Lines().empty());
    view.frame->AppendLine("after: ok");
    view.frame->AppendLine("after: WARN");
    EXPECT_EQ(view.Lines(), Lines{"after: WARN"});
    view.frame->RemoveFilter();
    EXPECT_EQ(view.Lines(), (Lines{"after: ok", "after: WARN"}));
}

// The Filter menu item opens a modal prompt, which WhenModal scripts before trigger. Spaces around
// the typed phrase must be trimmed: case-sensitive upload failed keeps only Log[5], and the
// untrimmed phrase would match no line. Cancel on the prompt removes the filter in force.
TEST(LogViewFilter, ThePromptFiltersAndItsCancelRemovesTheFilter) {
    FrameWindow view;
    view.window->show();
    view.SetLines(Log);
    auto* filterItem = Child<QAction>(Child<QMenu>(view.frame, "PopupMenu"), "PopupMenuFilter");
    QString caption;
    GuiTest::WhenModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        EXPECT_EQ(Child<QCheckBox>(dialog, "CheckBox")->text(), "Case sensitive");
        EXPECT_FALSE(Child<QCheckBox>(dialog, "CheckBox")->isChecked());
        QTest::keyClicks(Child<QLineEdit>(dialog, "Edit1"), "  upload failed ");
        Child<QCheckBox>(dialog, "CheckBox")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    });
    filterItem->trigger();
    EXPECT_EQ(caption, "Filter");
    EXPECT_EQ(view.Lines(), Lines{Log[5]});

    GuiTest::WhenModal([](QWidget* dialog) {
        QTest::mouseClick(Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    });
    filterItem->trigger();
    EXPECT_FALSE(view.frame->IsFiltered());
    EXPECT_EQ(view.Lines(), Log);

    // Cancel without a filter changes nothing.
    GuiTest::WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    filterItem->trigger();
    EXPECT_EQ(view.Lines(), Log);
}

TEST(LogViewFilter, TheStatusBarSaysAFilterIsOnUntilItGoes) {
    FrameWindow view;
    view.window->show();
    GuiTest::ExpectTheFilterShownWhileOn(view.frame->Core(), Child<QStatusBar>(view.frame, "StatusBar"),
                                         false);
}

TEST(LogViewFilter, RemovingItKeepsTheCaretsLineAndItsPlace) {
    FrameWindow view;
    view.window->show();
    GuiTest::ExpectThePlaceKeptWhenTheFilterGoes(view.frame->Core());
}

// 3000 numbered lines are filtered for 7 and then for 1. Four lines arrive afterwards, two of them
// in one AppendLine split at its line end, and the last is then updated in place. Each case puts
// the caret three characters into a line counted from the end. After RemoveFilter the caret must
// be on the same line text at the same column, whether that line came from the first text or
// arrived while filtered.
TEST(LogViewFilter, RemovingAFilterOfAFilterKeepsTheCaretsLineAlsoAmongLinesAppendedMeanwhile) {
    FrameWindow view;
    view.window->show();
    view.SetLines(GuiTest::NumberedLines(3000));
    view.frame->Filter("7", false);
    view.frame->Filter("1", false);
    view.frame->AppendLine("line 3001 : 71 before");
    view.frame->AppendLine("line 3002 : 71 first\nline 3003 : 71 second"); // one text, two lines
    view.frame->AppendLine("line 3004 : 71 after");
    view.frame->UpdateLastLine("line 3004 : 71 after, updated", 0, 0);
    view.frame->Core().Flush();
    const Lines shown = view.Lines();
    ASSERT_EQ(shown.back(), "line 3004 : 71 after, updated");
    struct Case {
        int fromEnd; // the caret's line counted from the last shown line
        std::string line;
    };
    for (const Case& c : std::vector<Case>{{0, "line 3004 : 71 after, updated"},
                                           {1, "line 3003 : 71 second"},
                                           {2, "line 3002 : 71 first"},
                                           {3, "line 3001 : 71 before"},
                                           {4, shown[shown.size() - 5]},
                                           {static_cast<int>(shown.size()) - 1, shown.front()}}) {
        const int viewLine = static_cast<int>(shown.size()) - 1 - c.fromEnd;
        view.Caret(view.log->document()->findBlockByNumber(viewLine).position() + 3);
        view.frame->RemoveFilter();
        EXPECT_EQ(view.log->textCursor().block().text().toStdString(), c.line);
        EXPECT_EQ(view.log->textCursor().positionInBlock(), 3);
        // The same two filters are put back so that the next case starts from the same shown
        // lines.
        view.frame->Filter("7", false);
        view.frame->Filter("1", false);
    }
}

// Enough lines that filtering them takes many of the filter's pauses for events.
Lines ManyLines(int count) {
    Lines lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.push_back("line " + std::to_string(i) + (i % 2 ? " odd" : " even"));
    return lines;
}

// 150,000 lines give the filter many pauses, and Esc pressed in the first one stops it with some
// but not all lines kept. Every line holds the phrase line, so the kept lines must be the first
// ones in order. The filter stays on for lines appended later, and removing it restores all the
// lines plus the appended one.
TEST(LogViewFilter, EscStopsALongFilterAndTheLinesMatchedSoFarStay) {
    const Lines lines = ManyLines(150'000);
    FrameWindow view;
    view.window->show();
    view.SetLines(lines);
    // Runs in the filter's first pause for events, as a key pressed meanwhile would.
    QTimer::singleShot(0, view.log, [&] { QTest::keyClick(view.log, Qt::Key_Escape); });
    view.frame->Filter("line", false);
    EXPECT_TRUE(view.frame->IsFiltered());
    const Lines shown = view.Lines();
    ASSERT_GT(shown.size(), 0u);
    ASSERT_LT(shown.size(), lines.size());
    EXPECT_EQ(shown, Lines(lines.begin(), lines.begin() + static_cast<long>(shown.size())));
    view.frame->AppendLine("line after");
    EXPECT_EQ(view.Lines().back(), "line after");
    view.frame->RemoveFilter();
    EXPECT_EQ(view.Lines().size(), lines.size() + 1);
    EXPECT_EQ(view.Lines().back(), "line after");
}

// Lines appended during a pause are held until the filter ends and then filtered. Of 100,000
// lines, the 50,000 odd ones show plus arrived odd. The updated arrived even shows only once the
// filter is removed, after arrived odd.
TEST(LogViewFilter, LinesThatArriveDuringAFilterAreTakenInAfterIt) {
    const Lines lines = ManyLines(100'000);
    FrameWindow view;
    view.SetLines(lines);
    QTimer::singleShot(0, view.log, [&] {
        view.frame->AppendLine("arrived odd");
        view.frame->AppendLine("arrived even");
        view.frame->UpdateLastLine("arrived even, updated", 12, 0);
    });
    view.frame->Filter("odd", true);
    const Lines shown = view.Lines();
    ASSERT_EQ(shown.size(), lines.size() / 2 + 1);
    EXPECT_EQ(shown.back(), "arrived odd");
    view.frame->RemoveFilter();
    const Lines all = view.Lines();
    ASSERT_EQ(all.size(), lines.size() + 2);
    EXPECT_EQ(all[all.size() - 2], "arrived odd");
    EXPECT_EQ(all.back(), "arrived even, updated");
}

} // namespace
