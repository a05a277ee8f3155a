#include "app/ThreadedProcessThread.h"
#include "app/Logger.h"
#include "app/ThreadableProcess.h"

#include "tests/support/EventPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using App::ThreadedProcessThread;

// A process whose steps the test scripts; it counts what the thread called.
class ScriptedProcess : public App::ThreadableProcess {
public:
    std::function<void(ScriptedProcess&)> onStart = [](ScriptedProcess&) {};
    std::function<void(ScriptedProcess&, int)> onStep = [](ScriptedProcess& p, int) { p.RequestStop(); };
    std::function<bool()> onCancel = [] { return true; };
    std::function<void()> onFinish = [] {};
    std::atomic<int> starts{0}, steps{0}, finishes{0};
    std::atomic<bool>* destroyed = nullptr;

    ~ScriptedProcess() override {
        if (destroyed)
            *destroyed = true;
    }
    void Start() override {
        ++starts;
        onStart(*this);
    }
    void Step() override { onStep(*this, steps++); }
    void Finish() override {
        ++finishes;
        onFinish();
    }
    bool Cancel() override { return onCancel(); }
};

// Records every report in arrival order, and checks that it arrived on the pumping thread.
class RecordingClient : public App::ThreadedProcessClient {
public:
    std::vector<std::string> events;
    std::vector<App::ProcessProgress> progress;
    bool offThread = false;
    std::function<void(int)> onState = [](int) {};

    void OnStateChanged(int state) override {
        Check();
        events.push_back("state " + std::to_string(state));
        onState(state);
    }
    void OnProgress(App::ProcessProgress p, App::ThreadableProcess*) override {
        Check();
        events.push_back("progress " + std::to_string(static_cast<int>(p.percentDone)));
        progress.push_back(p);
    }
    bool Finished() const { return !events.empty() && events.back() == "state 5"; }

private:
    void Check() {
        if (auto* d = App::GetDispatcher(); d && !d->IsGuiThread())
            offThread = true;
    }
};

class ThreadedProcessThreadTest : public ::testing::Test {
protected:
    TestSupport::EventPump pump;
    RecordingClient client;

    std::unique_ptr<ThreadedProcessThread> Run(ScriptedProcess* process, App::ThreadOptions options = {}) {
        auto thread = std::make_unique<ThreadedProcessThread>(process, options);
        thread->SetClient(&client, true);
        thread->Start();
        EXPECT_TRUE(pump.WaitUntil([&] { return client.Finished(); }));
        return thread;
    }

    // The two status texts of every report, "text|text2", of a run with the texts reset after each report.
    std::vector<std::string> StatusTextsWithReset(std::function<void(ScriptedProcess&, int)> onStep) {
        auto* process = new ScriptedProcess;
        process->onStep = std::move(onStep);
        App::ThreadOptions options;
        options.resetProgressTexts = true;
        const auto thread = Run(process, options);
        std::vector<std::string> texts;
        for (const auto& p : client.progress)
            texts.push_back(p.statusText + "|" + p.statusText2);
        return texts;
    }
};

TEST_F(ThreadedProcessThreadTest, ReportsStatesAndProgressInOrderOnTheGuiThread) {
    auto* process = new ScriptedProcess;
    process->onStep = [](ScriptedProcess& p, int step) {
        p.SetProgressPercent((step + 1) * 25.0);
        if (step == 3)
            p.RequestStop();
    };
    auto thread = Run(process);
    EXPECT_EQ(client.events,
              (std::vector<std::string>{"state 1", "progress 0", "progress 25", "progress 50", "progress 75",
                                        "progress 100", "progress 100", "state 5"}));
    EXPECT_FALSE(client.offThread);
    EXPECT_EQ(process->finishes, 1);
    EXPECT_FALSE(thread->HasErrors());
    EXPECT_EQ(thread->GetState(), ThreadedProcessThread::Finished);
}

TEST_F(ThreadedProcessThreadTest, AStopRequestedInStartSkipsEveryStep) {
    auto* process = new ScriptedProcess;
    process->onStart = [](ScriptedProcess& p) {
        p.AddError("Unable to open input file: x");
        p.RequestStop();
    };
    auto thread = Run(process);
    EXPECT_EQ(client.events, (std::vector<std::string>{"state 1", "progress 0", "progress 0", "state 5"}));
    EXPECT_EQ(process->steps, 0);
    EXPECT_EQ(process->finishes, 1);
    EXPECT_EQ(thread->GetErrorsText(), "Unable to open input file: x\n");
}

TEST_F(ThreadedProcessThreadTest, AThreadWithoutAProcessReportsNothing) {
    ThreadedProcessThread thread(nullptr, {});
    thread.SetClient(&client, true);
    thread.Start();
    thread.Cancel();
    EXPECT_FALSE(thread.HasErrors());
    EXPECT_EQ(thread.GetErrorsText(), "");
    pump.ProcessEvents();
    EXPECT_TRUE(client.events.empty());
}

TEST_F(ThreadedProcessThreadTest, ProgressIsHandedOverOnlyWhenWhatItShowsChanges) {
    auto* process = new ScriptedProcess;
    process->onStep = [](ScriptedProcess& p, int step) {
        p.SetProgressPercent(step / 100.0);
        if (step == 9'999)
            p.RequestStop();
    };
    auto thread = Run(process);
    // One report after Start, one per whole percent from 1 to 99, one after Finish.
    EXPECT_EQ(client.progress.size(), 101u);
    EXPECT_EQ(process->steps, 10'000);
}

TEST_F(ThreadedProcessThreadTest, StepsThatChangeNothingCostNoHandOver) {
    auto* process = new ScriptedProcess;
    process->onStep = [](ScriptedProcess& p, int step) {
        if (step == 9'999)
            p.RequestStop();
    };
    ThreadedProcessThread thread(process, {});
    thread.SetClient(&client, true);
    thread.Start();
    std::size_t handOvers = 0;
    while (!client.Finished()) {
        handOvers += pump.ProcessEvents();
        std::this_thread::yield();
    }
    // State 1, the progress after Start, the progress after Finish, state 5.
    EXPECT_EQ(handOvers, 4u);
    EXPECT_EQ(process->steps, 10'000);
}

TEST_F(ThreadedProcessThreadTest, ResetProgressTextsReportsAStatusOnce) {
    EXPECT_EQ(StatusTextsWithReset([](ScriptedProcess& p, int step) {
                  if (step == 0)
                      p.SetStatusText("Connecting");
                  if (step == 2)
                      p.RequestStop();
              }),
              (std::vector<std::string>{"|", "Connecting|", "|", "|"}));
}

TEST_F(ThreadedProcessThreadTest, ResetProgressTextsReportsAStatusSetAgainEachTime) {
    EXPECT_EQ(StatusTextsWithReset([](ScriptedProcess& p, int step) {
                  if (step < 3)
                      p.SetStatusText("Retrying");
                  if (step < 2)
                      p.SetStatusText2("Waiting");
                  if (step == 4)
                      p.RequestStop();
              }),
              (std::vector<std::string>{"|", "Retrying|Waiting", "Retrying|Waiting", "Retrying|", "|", "|"}));
}

TEST_F(ThreadedProcessThreadTest, CancelDuringAStepThatCannotBeInterrupted) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inStep{false};
    auto* process = new ScriptedProcess;
    process->onStep = [&](ScriptedProcess&, int) {
        inStep = true;
        released.wait();
    };
    ThreadedProcessThread thread(process, {});
    thread.SetClient(&client, true);
    thread.Start();
    ASSERT_TRUE(pump.WaitUntil([&] { return inStep.load(); }));

    thread.Cancel();
    EXPECT_EQ(client.events.back(), "state 4") << "the cancel is reported before Cancel returns";
    thread.Cancel();
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "state 4"), 1);
    EXPECT_TRUE(process->IsCancelled());

    release.set_value();
    ASSERT_TRUE(pump.WaitUntil([&] { return client.Finished(); }));
    EXPECT_EQ(process->steps, 1);
    EXPECT_EQ(process->finishes, 1);
    thread.Cancel();
    EXPECT_EQ(client.events.back(), "state 5");
}

TEST_F(ThreadedProcessThreadTest, ARefusedCancelChangesNothing) {
    auto* process = new ScriptedProcess;
    std::atomic<bool> go{false};
    process->onCancel = [] { return false; };
    process->onStep = [&](ScriptedProcess& p, int) {
        while (!go)
            std::this_thread::yield();
        p.RequestStop();
    };
    ThreadedProcessThread thread(process, {});
    thread.SetClient(&client, true);
    thread.Start();
    thread.Cancel();
    go = true;
    ASSERT_TRUE(pump.WaitUntil([&] { return client.Finished(); }));
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "state 4"), 0);
    EXPECT_FALSE(process->IsCancelled());
}

struct ThrowCase {
    const char* name;
    bool inStart;
    bool standardException;
    const char* expectedText;
};

class ThreadedProcessThreadThrows : public ThreadedProcessThreadTest,
                                    public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ThreadedProcessThreadThrows, EndsTheRunAsAFailureWithOneErrorReport) {
    const ThrowCase& c = GetParam();
    std::vector<std::string> shown;
    ThreadedProcessThread::SetErrorHandler([&](const std::string& text) {
        EXPECT_TRUE(App::GetDispatcher()->IsGuiThread());
        shown.push_back(text);
    });
    auto fail = [&] {
        if (c.standardException)
            throw std::runtime_error("Access violation at step");
        throw 42;
    };
    auto* process = new ScriptedProcess;
    if (c.inStart)
        process->onStart = [&](ScriptedProcess&) { fail(); };
    else
        process->onStep = [&](ScriptedProcess&, int) { fail(); };
    auto thread = Run(process);
    ThreadedProcessThread::SetErrorHandler({});

    EXPECT_EQ(shown, std::vector<std::string>{c.expectedText});
    EXPECT_TRUE(thread->HasErrors());
    EXPECT_EQ(thread->GetErrorsText(), std::string(c.expectedText) + "\n");
    EXPECT_EQ(process->finishes, 0);
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "state 5"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadedProcessThreadThrows,
                         ::testing::Values(ThrowCase{"StepStd", false, true, "Access violation at step"},
                                           ThrowCase{"StartStd", true, true, "Access violation at step"},
                                           ThrowCase{"StepUnknown", false, false, "Unknown error"}),
                         [](const auto& info) { return std::string(info.param.name); });

class CaptureStream : public LogStream {
public:
    explicit CaptureStream(std::vector<std::string>& lines) : lines(lines) {}
    void Write(const std::string& text) override { lines.push_back(text); }
    void Clear() override {}
    void WriteProgress(const std::string&, int, int, bool) override {}

private:
    std::vector<std::string>& lines;
};

TEST_F(ThreadedProcessThreadTest, WithoutAnErrorHandlerTheExceptionIsAWarning) {
    std::vector<std::string> lines;
    Logger logger(false);
    logger.AddStream(std::make_unique<CaptureStream>(lines));
    auto* process = new ScriptedProcess;
    process->SetLogger(&logger, false);
    process->onStep = [](ScriptedProcess&, int) { throw std::runtime_error("boom"); };
    auto thread = Run(process);
    EXPECT_EQ(lines, std::vector<std::string>{"boom"});
}

// A client or an error handler that throws on the GUI thread must neither end the program nor stop the run.
struct ThrowingReportCase {
    const char* name;
    int throwAtState;     // the client throws when told this state; 0 never
    bool throwOnProgress; // the client throws at every progress report
    bool stepThrows;      // the process throws in its step, so the error handler reports it
    bool handlerThrows;   // ... and the error handler throws too
    bool freeOnTerminate;
    std::vector<std::string> warnings;
};

class ThreadedProcessThreadClientThrows : public ThreadedProcessThreadTest,
                                          public ::testing::WithParamInterface<ThrowingReportCase> {};

TEST_P(ThreadedProcessThreadClientThrows, LogsTheErrorAndEndsTheRunNormally) {
    const ThrowingReportCase& c = GetParam();
    std::vector<std::string> lines;
    Logger logger(false);
    logger.AddStream(std::make_unique<CaptureStream>(lines));
    ThreadedProcessThread::SetErrorHandler([&](const std::string&) {
        if (c.handlerThrows)
            throw std::runtime_error("the error box failed");
    });
    client.onState = [&](int state) {
        if (state == c.throwAtState)
            throw std::runtime_error("client failed at state " + std::to_string(state));
    };
    std::atomic<bool> destroyed{false};
    std::atomic<int> finishes{0};
    auto* process = new ScriptedProcess;
    process->destroyed = &destroyed;
    process->onFinish = [&] { ++finishes; };
    process->SetLogger(&logger, false);
    process->onStep = [&](ScriptedProcess& p, int step) {
        p.SetProgressPercent(50);
        if (c.stepThrows)
            throw std::runtime_error("step failed");
        if (step == 1)
            p.RequestStop();
    };
    class ProgressThrower : public App::ThreadedProcessClient {
    public:
        RecordingClient& inner;
        bool throws;
        ProgressThrower(RecordingClient& inner, bool throws) : inner(inner), throws(throws) {}
        void OnStateChanged(int state) override { inner.OnStateChanged(state); }
        void OnProgress(App::ProcessProgress p, App::ThreadableProcess* process) override {
            inner.OnProgress(p, process);
            if (throws)
                throw std::runtime_error("progress failed");
        }
    } thrower(client, c.throwOnProgress);
    App::ThreadOptions options;
    options.freeOnTerminate = c.freeOnTerminate;
    auto* thread = new ThreadedProcessThread(process, options);
    thread->SetClient(&thrower, true);
    thread->Start();
    ASSERT_TRUE(pump.WaitUntil([&] { return client.Finished(); }));
    if (c.freeOnTerminate)
        EXPECT_TRUE(pump.WaitUntil([&] { return destroyed.load(); }));
    else
        delete thread; // joins the worker, which must have ended normally
    ThreadedProcessThread::SetErrorHandler({});

    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "state 5"), 1);
    EXPECT_EQ(finishes, c.stepThrows ? 0 : 1) << "the run goes on after a failed report";
    EXPECT_EQ(lines, c.warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadedProcessThreadClientThrows,
    ::testing::Values(ThrowingReportCase{"AtFinished",
                                         5,
                                         false,
                                         false,
                                         false,
                                         false,
                                         {"Error in a report of a worker thread: client failed at state 5"}},
                      ThrowingReportCase{"AtFinishedFreeOnTerminate",
                                         5,
                                         false,
                                         false,
                                         false,
                                         true,
                                         {"Error in a report of a worker thread: client failed at state 5"}},
                      ThrowingReportCase{"AtRunning",
                                         1,
                                         false,
                                         false,
                                         false,
                                         false,
                                         {"Error in a report of a worker thread: client failed at state 1"}},
                      ThrowingReportCase{"AtEveryProgress", 0, true, false, false, false,
                                         std::vector<std::string>(
                                             3, "Error in a report of a worker thread: progress failed")},
                      ThrowingReportCase{"InTheErrorReport",
                                         0,
                                         false,
                                         true,
                                         true,
                                         false,
                                         {"Error in a report of a worker thread: the error box failed"}},
                      ThrowingReportCase{"InTheErrorReportAndAtFinished",
                                         5,
                                         false,
                                         true,
                                         true,
                                         true,
                                         {"Error in a report of a worker thread: the error box failed",
                                          "Error in a report of a worker thread: client failed at state 5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadedProcessThreadTest, PauseAndResume) {
    auto* process = new ScriptedProcess;
    ThreadedProcessThread thread(process, {});
    thread.SetClient(&client, true);
    thread.SetPaused(true);
    thread.Start();
    ASSERT_TRUE(pump.WaitUntil([&] { return client.events.size() >= 3; }));
    EXPECT_EQ(client.events, (std::vector<std::string>{"state 1", "progress 0", "state 2"}));
    EXPECT_EQ(process->steps, 0);
    thread.Resume();
    ASSERT_TRUE(pump.WaitUntil([&] { return client.Finished(); }));
    EXPECT_EQ(client.events[3], "state 1");
    EXPECT_EQ(process->steps, 1);
}

TEST_F(ThreadedProcessThreadTest, CancelWakesAPausedThreadWithoutReportingRunning) {
    auto* process = new ScriptedProcess;
    ThreadedProcessThread thread(process, {});
    thread.SetClient(&client, true);
    thread.SetPaused(true);
    thread.Start();
    ASSERT_TRUE(pump.WaitUntil([&] { return thread.GetState() == ThreadedProcessThread::Paused; }));
    thread.Cancel();
    ASSERT_TRUE(pump.WaitUntil([&] { return client.Finished(); }));
    EXPECT_EQ(client.events, (std::vector<std::string>{"state 1", "progress 0", "state 2", "state 4",
                                                       "progress 0", "state 5"}));
}

TEST_F(ThreadedProcessThreadTest, FreeOnTerminateDeletesThreadAndProcessAfterTheLastReport) {
    std::atomic<bool> destroyed{false};
    auto* process = new ScriptedProcess;
    process->destroyed = &destroyed;
    App::ThreadOptions options;
    options.freeOnTerminate = true;
    auto* thread = new ThreadedProcessThread(process, options);
    thread->SetClient(&client, true);
    thread->Start();
    ASSERT_TRUE(pump.WaitUntil([&] { return client.Finished(); }));
    EXPECT_TRUE(pump.WaitUntil([&] { return destroyed.load(); }));
}

TEST_F(ThreadedProcessThreadTest, AProcessThatIsNotOwnedSurvivesTheThread) {
    ScriptedProcess process;
    App::ThreadOptions options;
    options.ownsProcess = false;
    Run(&process, options).reset();
    EXPECT_EQ(process.finishes, 1);
}

TEST_F(ThreadedProcessThreadTest, DestroyingARunningThreadKeepsServingItsHandOvers) {
    auto* process = new ScriptedProcess;
    process->onStep = [](ScriptedProcess& p, int step) {
        p.SetProgressPercent(step);
        if (step == 50)
            p.RequestStop();
    };
    auto thread = std::make_unique<ThreadedProcessThread>(process, App::ThreadOptions{});
    thread->SetClient(&client, true);
    thread->Start();
    // Nothing has been pumped yet: the worker is blocked in its first hand-over while we destroy it.
    thread.reset();
    EXPECT_TRUE(client.Finished());
}

// Cancel races the worker's own end: the client must see one final state 5, 4 at most once and before it.
TEST_F(ThreadedProcessThreadTest, CancelRacingTheEndReportsEveryStateOnce) {
    std::mt19937 random(7);
    for (int run = 0; run < 300; ++run) {
        RecordingClient raceClient;
        auto* process = new ScriptedProcess;
        const int lastStep = static_cast<int>(random() % 3);
        process->onStep = [lastStep](ScriptedProcess& p, int step) {
            if (step == lastStep)
                p.RequestStop();
        };
        ThreadedProcessThread thread(process, {});
        thread.SetClient(&raceClient, true);
        thread.Start();
        for (unsigned spin = random() % 200; spin > 0; --spin)
            pump.ProcessEvents();
        thread.Cancel();
        ASSERT_TRUE(pump.WaitUntil([&] { return raceClient.Finished(); }));
        pump.ProcessEvents();
        const auto& e = raceClient.events;
        ASSERT_EQ(std::count(e.begin(), e.end(), "state 5"), 1) << "run " << run;
        ASSERT_LE(std::count(e.begin(), e.end(), "state 4"), 1);
        ASSERT_LE(std::count(e.begin(), e.end(), "state 1"), 1);
        ASSERT_EQ(e.back(), "state 5");
    }
}

} // namespace
