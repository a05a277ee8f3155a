#include "gui/IntervalTimer.h"
#include "gui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Gui::IntervalTimer;

// A QTimer at 0 would fire on every pass of the event loop; a form's timer at 0 does not fire at all.
TEST(IntervalTimer, AnIntervalOfZeroNeverFires) {
    IntervalTimer timer(nullptr, 0, true);
    QSignalSpy fired(&timer, &IntervalTimer::timeout);
    EXPECT_TRUE(timer.IsEnabled());
    EXPECT_FALSE(timer.IsRunning());
    QTest::qWait(30);
    EXPECT_EQ(fired.count(), 0);
    timer.SetInterval(-5);
    EXPECT_EQ(timer.GetInterval(), 0);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(IntervalTimer, FiresOnlyWhileEnabledWithAnInterval) {
    IntervalTimer timer(nullptr, 5, false);
    QSignalSpy fired(&timer, &IntervalTimer::timeout);
    EXPECT_FALSE(timer.IsRunning());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(fired.wait(5000));
    timer.SetEnabled(false);
    const auto count = fired.count();
    QTest::qWait(30);
    EXPECT_EQ(fired.count(), count);
}

TEST(IntervalTimer, SecondsAreClampedToWhatATimerHolds) {
    const std::vector<std::pair<long long, int>> cases = {{60, 60'000},
                                                          {0, 0},
                                                          {-5, 0},
                                                          {2'147'483, 2'147'483'000},
                                                          {2'147'484, 2'147'483'000},
                                                          {1LL << 40, 2'147'483'000}};
    for (const auto& [seconds, interval] : cases)
        EXPECT_EQ(IntervalTimer::SecondsToInterval(seconds), interval) << seconds;
}

TEST(WaitCursor, ShowsTheHourglassAndRestoresWhatWasThereNested) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        const Gui::TWaitCursor outer;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
        {
            const Gui::TWaitCursor inner;
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
        QGuiApplication::restoreOverrideCursor();
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
