/*
 * Tests of the sink that carries a logger's lines into a log view frame, and of the log form that
 * holds such a view with a Clear button and a Verbose box. Loggers from
 * LoggerFactory::CreateLogViewLogger write into the frame from the GUI thread or from worker
 * threads, and ServeUntil runs the event loop until the workers' lines have been served. The
 * LogWindow fixture builds a form with a parent widget, a recording observer and a settings file
 * in a temporary folder. LogWindowShown fills a form with an 11-line run and shows it for layout,
 * filter, dialog and key tests. Timestamped lines are compared from column 19, past the
 * 19-character date and time.
 */
#include "gui/LogForm.h"
#include "gui/LogViewFrame.h"
#include "gui/LogViewFrameLogStream.h"
#include "gui/Placement.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TextViewTestSupport.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Gui;
using GuiTest::Child;
using GuiTest::FrameWindow;
using Lines = std::vector<std::string>;

// Runs the Qt event loop, which serves the workers' hand-overs, until the condition holds.
bool ServeUntil(const std::function<bool()>& done) {
    // Gives up after 30 seconds; each pass serves events for at most 20 ms. The final re-check
    // returns the condition itself, so a condition met on the last pass still counts.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Three workers log 400 lines each at the same time. Lines of different workers may interleave, so
// only each worker's own order is checked.
TEST(LogViewSink, LinesFromWorkerThreadsReachTheViewInEachThreadsOrder) {
    FrameWindow view;
    view.window->show();
    // This logger is made with false, and its lines must equal the logged text exactly below; the
    // loggers made with true elsewhere put a timestamp first.
    const std::unique_ptr<Logger> logger = LoggerFactory::CreateLogViewLogger(view.frame, false);
    constexpr int Workers = 3;
    constexpr int PerWorker = 400;
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < PerWorker; ++i)
                logger->Info("worker " + std::to_string(w) + " line " + std::to_string(i));
            ++finished;
        });
    // Events are served until every worker has finished, and only then are the threads joined.
    const bool done = ServeUntil([&] { return finished.load() == Workers; });
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_TRUE(done);

    const Lines lines = view.Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(Workers * PerWorker));
    // next[w] counts the lines seen so far from worker w, so each line must carry exactly the next
    // index.
    std::vector<int> next(Workers, 0);
    for (const std::string& line : lines) {
        // "worker " is 7 characters long, so index 7 is the worker's digit; that holds because
        // there are fewer than 10 workers.
        const int w = line[7] - '0';
        ASSERT_EQ(line, "worker " + std::to_string(w) + " line " + std::to_string(next[w])) << "out of order";
        ++next[w];
    }
}

TEST(LogViewSink, WritesClearsAndKeepsAProgressLine) {
    FrameWindow view;
    const std::unique_ptr<Logger> logger = LoggerFactory::CreateLogViewLogger(view.frame, true);
    // The text splits at the newline into two view lines, each with its own timestamp. The 2 shows
    // as two more spaces after " :" than an unindented line has.
    logger->Info("two\nlines", 2);
    logger->Warn("careful");
    const Lines lines = view.Lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::regex info(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d :   two)");
    EXPECT_TRUE(std::regex_match(lines[0], info)) << lines[0];
    EXPECT_EQ(lines[1].substr(19), " :   lines");
    // A warning puts " WARN:" where an information line has " :".
    EXPECT_EQ(lines[2].substr(19), " WARN: careful");

    LogViewFrameLogStream sink(view.frame);
    sink.WriteProgress("Uploading 10%", 9, 0, false);
    // The first 9 characters of both texts are "Uploading", so the second progress line replaces
    // the first, and the view stays at 4 lines.
    sink.WriteProgress("Uploading 20%", 9, 0, true);
    EXPECT_EQ(view.Lines().size(), 4u);
    EXPECT_EQ(view.Lines().back(), "Uploading 20%");
    sink.Clear();
    EXPECT_TRUE(view.Lines().empty());
}

// A logger with no frame, and one whose window has been destroyed, must let Info and Warn return,
// from the GUI thread and from a worker; the test checks only that the worker finishes.
TEST(LogViewSink, ASinkWithoutAFrameOrWhoseFrameWentDropsItsLines) {
    const std::unique_ptr<Logger> unbound = LoggerFactory::CreateLogViewLogger(nullptr, true);
    unbound->Info("nowhere");
    std::unique_ptr<Logger> orphan;
    {
        // The window lives only in this block, so orphan outlives its frame.
        FrameWindow view;
        orphan = LoggerFactory::CreateLogViewLogger(view.frame, true);
        orphan->Info("shown");
        EXPECT_EQ(view.Lines().size(), 1u);
    }
    orphan->Info("after the window went");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        orphan->Warn("from a worker");
        done = true;
    });
    EXPECT_TRUE(ServeUntil([&] { return done.load(); }));
    worker.join();
}

// Counts each time the form is hidden, and records each change of verbose logging in order.
class RecordingObserver : public LogFormObserver {
public:
    void OnLogFormHidden() override { ++hidden; }
    void OnVerboseLoggingChanged(bool verbose) override { changes.push_back(verbose); }

    int hidden = 0;
    std::vector<bool> changes;
};

// The members are built in declaration order: folder comes before the paths made from it, and
// settings and mainWindow come before the form that takes them. The form is destroyed before its
// parent, mainWindow.
class LogWindow : public ::testing::Test {
protected:
    TestSupport::TempDir folder;
    const std::string settings = folder.File("Korvane.ini");
    const std::string logFile = folder.File("_kvn_log.txt");
    RecordingObserver observer;
    QWidget mainWindow;
    TLogForm form{&mainWindow, &observer, settings};

    Lines ViewLines() const { return GuiTest::LinesOf(form.GetLogView()->GetText()); }
    std::string FileText() const { return TestSupport::ReadFile(logFile); }
};

TEST_F(LogWindow, IsAHiddenWindowWhoseLoggerWritesIntoItsView) {
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.windowTitle(), "Korvane Log");
    // Its own size, as far as the screen (800x600 here) holds it.
    const QRect area = Gui::WorkArea();
    // The size is 976 by 561, clipped to the work area.
    EXPECT_EQ(form.size(), QSize(std::min(976, area.width()), std::min(561, area.height())));
    ASSERT_NE(form.GetLogger(), nullptr);
    EXPECT_EQ(Child<QPushButton>(&form, "ClearLogButton")->text(), "Clear");
    EXPECT_EQ(Child<QCheckBox>(&form, "VerboseLogging")->text(), "Verbose");
    form.GetLogger()->Info("Korvane started.");
    ASSERT_EQ(ViewLines().size(), 1u);
    EXPECT_EQ(ViewLines()[0].substr(19), " : Korvane started.");
}

TEST_F(LogWindow, TheVerboseSwitchStopsDebugLinesInEverySink) {
    Logger& logger = *form.GetLogger();
    // AddFileStream adds the log file as a second sink, so each check below covers both the view
    // and the file.
    ASSERT_EQ(logger.AddFileStream(logFile, false), 1);
    auto* verbose = Child<QCheckBox>(&form, "VerboseLogging");
    form.show();

    logger.Debug("hidden 1");
    QTest::mouseClick(verbose, Qt::LeftButton);
    EXPECT_TRUE(verbose->isChecked());
    logger.Debug("shown");
    QTest::mouseClick(verbose, Qt::LeftButton);
    logger.Debug("hidden 2");
    // Each click on the box reaches the observer, first true and then false.
    EXPECT_EQ(observer.changes, (std::vector<bool>{true, false}));

    form.SetVerbose(true);
    EXPECT_TRUE(verbose->isChecked());
    logger.Debug("shown again");
    form.SetVerbose(false);
    logger.Debug("hidden 3");
    // SetVerbose changes the box and the logging, but the observer still holds only the two
    // changes from the clicks.
    EXPECT_EQ(observer.changes.size(), 2u); // SetVerbose does not echo

    const Lines lines = ViewLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(19), " : shown");
    EXPECT_EQ(lines[1].substr(19), " : shown again");
    const std::string file = FileText();
    // The file receives the same two lines as the view, each ended with "\r\n"; none of the three
    // hidden Debug lines reach either sink.
    EXPECT_EQ(file, lines[0] + "\r\n" + lines[1] + "\r\n");
}

TEST_F(LogWindow, ClearEmptiesTheViewButNotTheLogFile) {
    Logger& logger = *form.GetLogger();
    logger.AddFileStream(logFile, false);
    logger.Info("one");
    logger.Warn("two");
    // Clear empties the view only; the file keeps "one" and "two", and lines logged afterwards
    // reach both.
    QTest::mouseClick(Child<QPushButton>(&form, "ClearLogButton"), Qt::LeftButton);
    EXPECT_TRUE(ViewLines().empty());
    logger.Info("three");
    EXPECT_EQ(ViewLines().size(), 1u);
    const std::string file = FileText();
    EXPECT_NE(file.find(" : one\r\n"), std::string::npos);
    EXPECT_NE(file.find(" WARN: two\r\n"), std::string::npos);
    EXPECT_NE(file.find(" : three\r\n"), std::string::npos);
}

TEST_F(LogWindow, ClosingOnlyHidesItKeepingItsLinesAndPlacement) {
    form.GetLogger()->Info("kept");
    form.Initialise();
    form.show();
    ASSERT_TRUE(form.isVisible());
    form.close();
    EXPECT_FALSE(form.isVisible());
    // Closing hides the form and notifies the observer once; the view keeps its line and goes on
    // receiving new ones.
    EXPECT_EQ(observer.hidden, 1);
    EXPECT_EQ(ViewLines().size(), 1u);
    form.GetLogger()->Info("still logging");
    EXPECT_EQ(ViewLines().size(), 2u);
    // Its own size, or as much of it as the (800x600) screen holds with the frame.
    const std::string ini = TestSupport::ReadFile(settings);
    // The settings file records the form's current width and height.
    EXPECT_NE(ini.find("Log_Width=" + std::to_string(form.width())), std::string::npos) << ini;
    EXPECT_NE(ini.find("Log_Height=" + std::to_string(form.height())), std::string::npos) << ini;
    // The width is 976, or whatever the work area leaves once the window frame's border is taken
    // off.
    EXPECT_EQ(form.width(),
              std::min(976, Gui::WorkArea().width() - (form.frameSize().width() - form.width())));
}

// The lines of a short run with one failed upload, 11 in all.
void LogARun(Logger& logger) {
    // The second arguments, 2 and 4, indent the nested lines. The Warn call makes index 7, which
    // the shown-window test checks.
    logger.Info("Korvane started.");
    logger.Info("Logging to: /home/survey/korvane/_kvn_log.txt");
    logger.Info("");
    logger.Info("Auto-processing: 3 new files found");
    logger.Info("Processing: /data/survey/P1/L1001.p190", 2);
    logger.Info("Decimating to L1001.p190~decimated_v1.zip", 4);
    logger.Info("Uploading L1001.p190~decimated_v1.zip to P1", 4);
    logger.Warn("Upload failed: 550 Permission denied", 4);
    logger.Info("Processing: /data/survey/P2/L1001.p294", 2);
    logger.Info("Uploaded 14.2 MB in 3.1 s", 4);
    logger.Info("Run complete: 2 processed, 1 failed");
}

// The log window with the lines of a run, as the operator sees it (and as its screenshots show it).
class LogWindowShown : public ::testing::Test {
protected:
    // The form is initialised before the run is logged into it.
    void SetUp() override {
        form.Initialise();
        LogARun(*form.GetLogger());
    }
    bool Show() {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }

    TestSupport::TempDir folder;
    RecordingObserver observer;
    TLogForm form{nullptr, &observer, folder.File("Korvane.ini")};
};

// Every line in the view, the last one in view, and the Clear button and the Verbose box whole inside the
// window, Verbose ticked as set.
TEST_F(LogWindowShown, ItsLinesAndControlsAreInView) {
    form.SetVerbose(true);
    ASSERT_TRUE(Show());
    QTest::qWait(100); // the view shows lines that came close together a moment later
    const Lines lines = GuiTest::LinesOf(form.GetLogView()->GetText());
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_TRUE(lines.back().ends_with("Run complete: 2 processed, 1 failed"));
    EXPECT_TRUE(lines[7].find("WARN: ") != std::string::npos);
    for (const char* name : {"ClearLogButton", "VerboseLogging"}) {
        const auto* control = Child<QWidget>(&form, name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(control->isVisible()) << name;
        EXPECT_TRUE(GuiTest::WholeInside(&form, control)) << name;
    }
    EXPECT_TRUE(Child<QCheckBox>(&form, "VerboseLogging")->isChecked());
    GuiTest::Screenshot(&form, "log-window");
}

// A filter in the shown window says so below the lines, inside the window; Find Next for a text that is not
// among the lines shown says so in a real information box, which the Find dialog raised.
TEST_F(LogWindowShown, AFilterAndATextNotFoundAreSaid) {
    ASSERT_TRUE(Show());
    TLogViewFrame& view = *form.GetLogView();
    // The match ignores case here: "Auto-processing" and both "Processing:" lines make the 3 of
    // 11.
    view.Filter("processing", false);
    QCoreApplication::processEvents();
    const auto* label = Child<QLabel>(&form, "FilterStatus");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), "Filter \"processing\": 3 of 11 lines shown");
    EXPECT_TRUE(GuiTest::WholeInside(&form, label));
    EXPECT_EQ(GuiTest::LinesOf(view.GetText()).size(), 3u);
    QTest::qWait(50);
    GuiTest::Screenshot(&form, "log-window-filtered");

    view.Core().ShowFind();
    FindReplaceDialog* dialog = view.Core().Dialog();
    Child<QLineEdit>(dialog, "FindText")->setText("Permission denied");
    auto* findNext = Child<QPushButton>(dialog, "FindNextButton");
    // The warning line is filtered out, so Find Next reports the text as not found among the lines
    // the filter shows.
    EXPECT_EQ(GuiTest::SaidInABox("log-window-not-found",
                                  [findNext] { QTest::mouseClick(findNext, Qt::LeftButton); }),
              "Cannot find \"Permission denied\" in the lines the filter shows.");

    view.RemoveFilter();
    EXPECT_FALSE(label->isVisible());
    // With the filter removed, the same Find Next selects the text in the warning line.
    QTest::mouseClick(findNext, Qt::LeftButton);
    EXPECT_EQ(view.Core().Edit()->textCursor().selectedText(), "Permission denied");
    dialog->hide();
}

// Ctrl+F opens Find whichever key the operator lets go of first, and a held Ctrl+F opens it once: the key
// acts when pressed. The style keys of an editable view do the same. Keys go through the window, as typed.
TEST_F(LogWindowShown, CtrlKeysActWhicheverKeyIsReleasedFirst) {
    ASSERT_TRUE(Show());
    QPlainTextEdit* log = form.GetLogView()->Core().Edit();
    log->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Ctrl goes down before the letter; then either the letter or Ctrl is released first. The keys
    // are sent through the window handle, as typed.
    const auto press = [](QWidget* window, Qt::Key letter, bool letterFirst) {
        QWindow* handle = window->windowHandle();
        QTest::keyPress(handle, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(handle, letter, Qt::ControlModifier);
        if (letterFirst) {
            QTest::keyRelease(handle, letter, Qt::ControlModifier);
            QTest::keyRelease(handle, Qt::Key_Control);
        } else {
            QTest::keyRelease(handle, Qt::Key_Control);
            QTest::keyRelease(handle, letter);
        }
    };
    FindReplaceDialog* dialog = form.GetLogView()->Core().Dialog();
    for (const bool letterFirst : {true, false}) {
        SCOPED_TRACE(letterFirst ? "F released first" : "Ctrl released first");
        // The dialog is hidden and the form reactivated before each round, so every round starts
        // from the same state.
        dialog->hide();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        press(&form, Qt::Key_F, letterFirst);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "Find");
    }
    // A window manager may keep the focus with the Find box just shown: both go first.
    dialog->hide();
    form.hide();

    FrameWindow editable;
    editable.frame->SetEditable(true);
    editable.SetLines({"plain bold"});
    editable.window->show();
    editable.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editable.window.get()));
    editable.log->setFocus();
    for (const bool letterFirst : {true, false}) {
        SCOPED_TRACE(letterFirst ? "B released first" : "Ctrl released first");
        // The same selection is made in each round. Each press toggles bold once, so the first
        // round leaves it bold and the second leaves it normal.
        editable.Select(6, 10);
        press(editable.window.get(), Qt::Key_B, letterFirst);
        QTextCursor probe(editable.log->document());
        probe.setPosition(8);
        EXPECT_EQ(probe.charFormat().fontWeight(), letterFirst ? QFont::Bold : QFont::Normal)
            << "one toggle each time";
    }
}

} // namespace
