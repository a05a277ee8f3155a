/*
 * Tests the progress bar, status bar and auto-processing status bar mediators against real Qt
 * widgets, checking what the widgets show after each call. Each mediator's timer is found as a
 * child object by its object name, and its timeout signal is emitted directly, so delayed resets
 * and self-clearing messages run at once instead of after their interval. Status panels are found
 * as labels named "Panel" plus their index. A TaskbarProgress subclass records the values the
 * progress mediator sends, so their order can be compared too.
 */
#include "gui/AutoProcessingStatusBarMediator.h"
#include "gui/IntervalTimer.h"
#include "gui/LineLimitedLabel.h"
#include "gui/ProgressBarMediator.h"
#include "gui/StatusBarMediator.h"

#include "tests/gui/GuiTestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Gui;

// Keeps only the values passed to SetValue, in order, in a vector the test owns and that must
// outlive the mediator; maximum and state calls are dropped.
class RecordingTaskbar : public TaskbarProgress {
public:
    std::vector<int>* values;
    explicit RecordingTaskbar(std::vector<int>* seen) : values(seen) {}
    void SetMaximum(int) override {}
    void SetValue(int value) override { values->push_back(value); }
    void SetState(State) override {}
};

// Returns null when the bar has no child timer with that object name, so callers assert on the
// result before they use it.
IntervalTimer* ResetTimer(QProgressBar& bar) {
    return bar.findChild<IntervalTimer*>("ProgressResetTimer");
}

// SetProgress returns whether the clamped percent differs from the last one, and only then does
// the taskbar get a value: 42, repeated 42, -7 to 0, 250 to 100, then 100 again give 42, 0 and 100
// after the leading 0.
TEST(ProgressBarMediator, SetProgressTouchesTheBarOnlyWhenThePercentChanges) {
    QProgressBar bar;
    std::vector<int> taskbar;
    ProgressBarMediator progress(&bar, false, std::make_unique<RecordingTaskbar>(&taskbar));
    EXPECT_TRUE(progress.SetProgress(42));
    EXPECT_FALSE(progress.SetProgress(42));
    EXPECT_EQ(bar.value(), 42);
    EXPECT_TRUE(progress.SetProgress(-7)); // shown as empty
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(progress.SetProgress(250)); // shown as full
    // 250 was already clamped to 100, so asking for 100 is no change and returns false.
    EXPECT_FALSE(progress.SetProgress(100));
    EXPECT_EQ(bar.value(), 100);
    EXPECT_EQ(taskbar, (std::vector<int>{0, 42, 0, 100}));
}

TEST(ProgressBarMediator, FinishShowsFullAndTheResetDropsToZeroAndHides) {
    QProgressBar bar;
    // With true as the second argument the bar starts hidden and only Start shows it.
    ProgressBarMediator progress(&bar, true);
    EXPECT_TRUE(bar.isHidden());
    progress.Start();
    EXPECT_FALSE(bar.isHidden());
    progress.SetProgress(60);
    progress.Finish();
    EXPECT_EQ(bar.value(), 100);
    IntervalTimer* reset = ResetTimer(bar);
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->IsRunning());
    EXPECT_EQ(reset->GetInterval(), 2500);
    // Emitting timeout by hand runs the reset now rather than 2500 ms later.
    emit reset->timeout();
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_FALSE(reset->IsRunning());
}

// The next step's progress arrives within the 2.5 s after a Finish: the pending reset must not throw it
// back to 0 in the middle of that step.
TEST(ProgressBarMediator, ProgressAfterAFinishCancelsThePendingReset) {
    QProgressBar bar;
    ProgressBarMediator progress(&bar, false);
    progress.Finish();
    progress.SetProgress(20);
    EXPECT_EQ(bar.value(), 20);
    EXPECT_FALSE(ResetTimer(bar)->IsRunning());
    progress.Finish();
    // Start after a Finish also stops the pending reset and puts the bar straight back to 0.
    progress.Start();
    EXPECT_FALSE(ResetTimer(bar)->IsRunning());
    EXPECT_EQ(bar.value(), 0);
}

std::string PanelText(QStatusBar& bar, int index) {
    const auto* panel = bar.findChild<QLabel*>(QStringLiteral("Panel%1").arg(index));
    return panel ? panel->text().toStdString() : "<none>";
}

TEST(StatusBarMediator, PanelsTakeTextsAndWidthsAndIgnoreIndexesOutsideThem) {
    QStatusBar bar;
    StatusBarMediator status(&bar, 2);
    status.SetWidth(0, 200);
    status.SetText(0, "Project: default");
    status.SetText(1, "12 files processed (2 failed)");
    // A bar built with 2 panels has indexes 0 and 1 only, so 2, -1 and 5 are all out of range and
    // change nothing.
    status.SetText(2, "ignored");
    status.SetText(-1, "ignored");
    status.SetWidth(5, 10);
    EXPECT_EQ(PanelText(bar, 0), "Project: default");
    EXPECT_EQ(PanelText(bar, 1), "12 files processed (2 failed)");
    EXPECT_EQ(PanelText(bar, 2), "<none>");
    EXPECT_EQ(bar.findChild<QLabel*>("Panel0")->width(), 200);
    status.ClearText(1);
    EXPECT_EQ(status.GetText(1), "");
    status.SetVisible(false);
    EXPECT_TRUE(bar.isHidden());
}

// A panel with a line limit wraps its text and shows at most that many lines: each paragraph keeps a line
// while the limit allows, the first takes what is left, and a paragraph cut short ends with an ellipsis.
// Every line shown fits the panel and is a piece of the text; text() and the panel's place in the bar stay.
TEST(StatusBarMediator, ALineLimitedPanelCutsLongTextsToItsLines) {
    QStatusBar bar;
    StatusBarMediator status(&bar, 3);
    status.SetLineLimit(1, 3);
    // Index 7 is past the 3 panels, so no panel gets a limit from this call.
    status.SetLineLimit(7, 3); // ignored
    status.SetWidth(1, 240);
    auto* panel = bar.findChild<LineLimitedLabel*>("Panel1");
    ASSERT_NE(panel, nullptr);
    // The panel's own width, not the bar's layout, decides where the lines wrap.
    panel->resize(240, 100);
    const QString word = QStringLiteral("connection ");
    const struct {
        QString text;
        QStringList starts; // what each shown line begins with
        std::vector<bool> cut;
    } cases[] = {
        {"short", {"short"}, {false}},
        {"short\nsecond", {"short", "second"}, {false, false}},
        {word.repeated(40), {"connection", "connection", "connection"}, {false, false, true}},
        {word.repeated(40) + "\nwait", {"connection", "connection", "wait"}, {false, true, false}},
        {"reason\n" + word.repeated(40), {"reason", "connection", "connection"}, {false, false, true}},
        {"a\nb\nc\nd", {"a", "b", "c"}, {false, false, true}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        status.SetText(1, c.text.toStdString());
        EXPECT_EQ(status.GetText(1), c.text.toStdString());
        const QStringList shown = panel->ShownLines();
        ASSERT_EQ(shown.size(), c.starts.size()) << shown.join('|').toStdString();
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(shown[i].startsWith(c.starts[i])) << shown[i].toStdString();
            EXPECT_EQ(shown[i].endsWith(QChar(0x2026)), c.cut[static_cast<std::size_t>(i)]) << i;
            EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown[i]), panel->contentsRect().width());
            // With the ellipsis removed, each shown line must still be found in the full text, so
            // no line is made up.
            EXPECT_TRUE(c.text.contains(QString(shown[i]).remove(QChar(0x2026)))) << shown[i].toStdString();
        }
        // The height asked for is exactly the shown lines times the line spacing, which is 0 for
        // empty text.
        EXPECT_EQ(panel->heightForWidth(240), shown.size() * panel->fontMetrics().lineSpacing());
    }
}

TEST(AutoProcessingStatusBarMediator, ShowsWhileActiveAndItsMessageClearsItself) {
    QStatusBar bar;
    AutoProcessingStatusBarMediator autoStatus(&bar);
    // Panel 0 carries its fixed text from construction, while the bar stays hidden until
    // SetActive(true).
    EXPECT_EQ(PanelText(bar, 0), "AUTO PROCESSING ACTIVE");
    EXPECT_TRUE(bar.isHidden());
    autoStatus.SetActive(true);
    EXPECT_FALSE(bar.isHidden());

    auto* timer = bar.findChild<IntervalTimer*>("MessageTimer");
    ASSERT_NE(timer, nullptr);
    // True starts the 3000 ms message timer; the timeout then empties panel 1 and stops the timer.
    autoStatus.ShowMessage("New files were found to upload", true);
    EXPECT_EQ(PanelText(bar, 1), "New files were found to upload");
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetInterval(), 3000);
    emit timer->timeout();
    EXPECT_EQ(PanelText(bar, 1), "");
    EXPECT_FALSE(timer->IsRunning());

    // False leaves the message up with no timer running.
    autoStatus.ShowMessage("No new files found", false);
    EXPECT_FALSE(timer->IsRunning());
    // Going inactive hides the bar and empties the message panel, but the fixed text in panel 0
    // stays.
    autoStatus.SetActive(false);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(PanelText(bar, 1), "");
    EXPECT_EQ(PanelText(bar, 0), "AUTO PROCESSING ACTIVE");
}

} // namespace
