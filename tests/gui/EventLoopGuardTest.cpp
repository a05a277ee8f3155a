#include "app/Dispatcher.h"
#include "app/ThreadableProcess.h"
#include "app/ThreadedProcessThread.h"
#include "gui/ExceptionGuard.h"
#include "gui/MessageBoxes.h"

#include "tests/gui/GuiTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Gui;

bool OnGuiThread() {
    return QThread::currentThread() == qApp->thread();
}

// Steps until the script says stop; a step may throw.
class ScriptedProcess : public App::ThreadableProcess {
public:
    int throwAtStep = -1;
    std::atomic<int> steps{0};
    std::atomic<bool> finished{false};
    void Start() override {}
    void Step() override {
        const int step = steps++;
        if (step == throwAtStep)
            throw std::runtime_error("Unable to read file: /survey/P1/line7.p190");
        SetProgressPercent(25.0 * (step + 1));
        if (step == 3)
            RequestStop();
    }
    void Finish() override { finished = true; }
};

class RecordingClient : public App::ThreadedProcessClient {
public:
    std::vector<int> states;
    std::vector<int> percents;
    bool offGuiThread = false;
    void OnStateChanged(int state) override {
        offGuiThread |= !OnGuiThread();
        states.push_back(state);
    }
    void OnProgress(App::ProcessProgress progress, App::ThreadableProcess*) override {
        offGuiThread |= !OnGuiThread();
        percents.push_back(static_cast<int>(progress.percentDone));
    }
};

// The worker's reports run on the GUI thread while the Qt event loop spins, in order.
TEST(QtDispatcher, AWorkersReportsReachItsClientOnTheGuiThread) {
    GuiTest::ScriptedMessageBoxes boxes;
    RecordingClient client;
    App::ThreadedProcessThread thread(new ScriptedProcess, App::ThreadOptions{});
    thread.SetClient(&client, true);
    thread.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!client.states.empty() && client.states.back() == 5, 10000);
    EXPECT_FALSE(client.offGuiThread);
    EXPECT_EQ(client.states, (std::vector<int>{1, 5}));
    EXPECT_EQ(client.percents.back(), 100);
    EXPECT_TRUE(boxes.shown.empty());
}

// An exception that escapes a worker's process is shown in the error box on the GUI thread, and the
// worker waits until the box is closed before it reports its end.
TEST(QtDispatcher, AnExceptionInAWorkerReachesTheErrorBox) {
    GuiTest::ScriptedMessageBoxes boxes;
    RecordingClient client;
    bool boxOnGuiThread = false;
    std::vector<int> statesWhileShown;
    boxes.whileShown = [&] {
        boxOnGuiThread = OnGuiThread();
        statesWhileShown = client.states;
    };
    auto* process = new ScriptedProcess;
    process->throwAtStep = 1;
    App::ThreadedProcessThread thread(process, App::ThreadOptions{});
    thread.SetClient(&client, true);
    thread.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!client.states.empty() && client.states.back() == 5, 10000);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown[0].text, "Unable to read file: /survey/P1/line7.p190");
    EXPECT_EQ(boxes.shown[0].buttons, MB_OK);
    EXPECT_TRUE(boxOnGuiThread);
    EXPECT_EQ(statesWhileShown, std::vector<int>{1}) << "state 5 comes only after the box";
    EXPECT_FALSE(process->finished) << "Finish does not run after an exception";
    EXPECT_TRUE(thread.HasErrors());
}

// A real modal box runs its own event loop; hand-overs keep being served inside it.
TEST(QtDispatcher, HandOversRunWhileAModalBoxIsUp) {
    std::atomic<bool> handedOver{false};
    std::thread worker;
    GuiTest::WhenModal([&](QWidget* box) {
        worker = std::thread([&] { App::Synchronize([&] { handedOver = OnGuiThread(); }); });
        QTRY_VERIFY_WITH_TIMEOUT(handedOver.load(), 10000);
        qobject_cast<QDialog*>(box)->accept();
    });
    InformationBox("Uploading", MB_OK);
    worker.join();
    EXPECT_TRUE(handedOver);
}

// The GUI thread may wait for a worker without serving Qt's loop: the dispatcher serves the hand-overs.
TEST(QtDispatcher, WaitingOnTheGuiThreadStillServesHandOvers) {
    std::atomic<int> served{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            App::Synchronize([&] { served += OnGuiThread() ? 1 : 0; });
        done = true;
        App::NotifyDispatcher();
    });
    EXPECT_TRUE(App::WaitUntil([&] { return done.load(); }, std::chrono::seconds(10)));
    worker.join();
    EXPECT_EQ(served, 50);
}

TEST(ExceptionGuard, AnUnwrappedSlotThatThrowsShowsTheErrorBoxAndTheProgramGoesOn) {
    GuiTest::ScriptedMessageBoxes boxes;
    QPushButton button("Process Files");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw std::runtime_error("DB Access Failed:\n\nunable to open database file");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "DB Access Failed:\n\nunable to open database file");
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
}

TEST(ExceptionGuard, ATimerSlotThatThrowsLeavesTheEventLoopRunning) {
    GuiTest::ScriptedMessageBoxes boxes;
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 1)
            throw 42; // not even a std::exception
    });
    timer.start(1);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 10000);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Unknown error");
}

TEST(ExceptionGuard, GuardedSlotsReportAndLetTheOtherSlotsRun) {
    GuiTest::ScriptedMessageBoxes boxes;
    QPushButton button;
    bool secondRan = false;
    bool checkedArgument = true;
    QObject::connect(&button, &QPushButton::clicked, Guarded([] { throw std::logic_error("bad state"); }));
    QObject::connect(&button, &QPushButton::clicked, Guarded([&](bool checked) {
        checkedArgument = checked;
        secondRan = true;
    }));
    button.click();
    EXPECT_TRUE(secondRan);
    EXPECT_FALSE(checkedArgument);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "bad state");
    EXPECT_TRUE(RunGuarded([] {}));
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error(""); }));
    EXPECT_EQ(boxes.shown.back().text, "Unknown error");
}

TEST(ExceptionGuard, AnErrorWhileTheErrorBoxIsUpDoesNotStackBoxes) {
    GuiTest::ScriptedMessageBoxes boxes;
    boxes.whileShown = [] { ShowUnexpectedError("second"); };
    ShowUnexpectedError("first");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "first");
    boxes.whileShown = nullptr;
    ShowUnexpectedError("third");
    EXPECT_EQ(boxes.shown.size(), 2u);
}

} // namespace
