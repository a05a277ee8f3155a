#include "app/ThreadableProcess.h"
#include "app/Logger.h"

#include <gtest/gtest.h>

namespace {

class IdleProcess : public App::ThreadableProcess {
public:
    void Start() override {}
    void Step() override {}
    void Finish() override {}
};

class CountingView : public App::ThreadableProcessView {
public:
    int updates = 0;
    void Update() override { ++updates; }
};

TEST(ThreadableProcess, ResetProgressTextsKeepsPercentAndItem) {
    IdleProcess process;
    process.SetProgressPercent(42.5);
    process.SetProgressItem(3, "L001.p190");
    process.SetStatusText("Uploading");
    process.SetStatusText2("1 MB of 2 MB");
    process.ResetProgressTexts();
    const App::ProcessProgress p = process.GetProgress();
    EXPECT_EQ(p.percentDone, 42.5);
    EXPECT_EQ(p.itemIndex, 3);
    EXPECT_EQ(p.itemText, "L001.p190");
    EXPECT_EQ(p.statusText, "");
    EXPECT_EQ(p.statusText2, "");
}

TEST(ThreadableProcess, NotifyViewReachesTheViewOnlyWhenOneIsSet) {
    IdleProcess process;
    process.NotifyView();
    CountingView view;
    process.SetView(&view);
    process.NotifyView();
    EXPECT_EQ(view.updates, 1);
}

TEST(ThreadableProcess, StopAndCancelOnlyEverGoFromFalseToTrue) {
    IdleProcess process;
    EXPECT_FALSE(process.IsStopRequested());
    EXPECT_TRUE(process.Cancel());
    EXPECT_FALSE(process.IsCancelled());
    process.RequestStop();
    process.SetCancelled();
    EXPECT_TRUE(process.IsStopRequested());
    EXPECT_TRUE(process.IsCancelled());
}

TEST(ThreadableProcess, AnOwnedLoggerDiesWithTheProcessAnotherSurvivesIt) {
    Logger kept(false);
    {
        IdleProcess process;
        process.SetLogger(&kept, false);
        process.SetLogger(new Logger(false), true);
        process.SetLogger(&kept, false);
        EXPECT_EQ(process.GetLogger(), &kept);
    }
    kept.Info("still alive", 0);
}

} // namespace
