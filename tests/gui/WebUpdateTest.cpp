// The update schedule, the update dialog and the manager's questions, against Python's http.server on
// 127.0.0.1 serving a control file and the files of an update, and against a server that never answers.

// First, to show that it compiles on its own.
#include "gui/WebUpdateManager.h"

#include "gui/IntervalTimer.h"
#include "gui/WebUpdateForm.h"

#include "tests/gui/DialogTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/FullBacklogListener.h"
#include "tests/support/HangingServer.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "utils/VersionInfoUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using GuiTest::Child;
using Lines = std::vector<std::string>;

constexpr std::int64_t SetupSize = 16 * 1024 * 1024;

// Runs `act` on the modal dialog with the object name once it is up, leaving other modal dialogs before it
// alone; a dialog that `act` left open is rejected after a few seconds so that a failing test cannot hang.
void WhenModalNamed(const QString& name, std::function<void(QWidget*)> act) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->objectName() != name)
            return;
        poll->stop();
        poll->deleteLater();
        QPointer<QWidget> watched(modal);
        act(modal);
        QTimer::singleShot(5000, [watched] {
            if (auto* dialog = qobject_cast<QDialog*>(watched.data()); dialog && dialog->isVisible())
                dialog->reject();
        });
    });
    poll->start(5);
}

// Counts its ticks: a timer that fires shows that the event loop runs.
struct Ticker {
    Ticker() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(5);
    }
    // Serves events until a few more ticks have come.
    bool TicksOn() {
        const int from = ticks;
        return DialogTest::WaitUntil([&] { return ticks >= from + 3; });
    }
    QTimer timer;
    int ticks = 0;
};

TEST(UpdateSchedule, ACheckIsDueByFrequencyAndWholeDaysSinceTheLastOne) {
    const TDateTime now = TDateTime::Encode(2026, 8, 6, 9, 30);
    const struct {
        double daysAgo; // -1: never checked
        bool due[7];    // frequencies 0 Always, 1 Daily, 2 Weekly, 3 Monthly, 4 Never, 5 and -1 unknown
    } cases[] = {
        {0, {true, false, false, false, false, false, false}},
        {1, {true, false, false, false, false, false, false}},
        {1.99, {true, false, false, false, false, false, false}},
        {2, {true, true, false, false, false, false, false}},
        {7.5, {true, true, false, false, false, false, false}},
        {8, {true, true, true, false, false, false, false}},
        {30.9, {true, true, true, false, false, false, false}},
        {31, {true, true, true, true, false, false, false}},
        {-1, {true, true, true, true, false, false, false}},
    };
    const int frequencies[] = {0, 1, 2, 3, 4, 5, -1};
    for (const auto& c : cases) {
        const TDateTime last = c.daysAgo < 0 ? TDateTime(0.0) : TDateTime(now.Value() - c.daysAgo);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(App::IsUpdateCheckDue(frequencies[i], last, now), c.due[i])
                << "frequency " << frequencies[i] << ", " << c.daysAgo << " days ago";
    }
}

TEST(WhatsNew, TheLinesAboveTheRunningVersionOrAllOfThem) {
    const struct {
        Lines lines;
        Lines shown;
    } cases[] = {
        {{"Version: 1.11", "- first release"}, {}},
        {{"Version: 1.13", "- c", "Version: 1.12", "- b", "Version: 1.11", "- a"},
         {"Version: 1.13", "- c", "Version: 1.12", "- b"}},
        {{"Version: 1.12", "- b", "Version: 1.11 (June 2026)"}, {"Version: 1.12", "- b"}},
        {{"Version: 1.12", "- b", "version: 1.11", "- a"}, {"Version: 1.12", "- b", "version: 1.11", "- a"}},
        {{"Version: 1.12", " Version: 1.11"}, {"Version: 1.12", " Version: 1.11"}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gui::WhatsNewSince(c.lines, "1.11"), c.shown);
}

class WebUpdateTest : public testing::Test {
protected:
    TestSupport::TempDir served;
    TestSupport::TempDir downloads;
    TestSupport::LocalHttpServer server{served.Path()};
    GuiTest::ScriptedMessageBoxes boxes;

    App::WebUpdateSite Site(bool reachable = true) const {
        App::WebUpdateSite site;
        site.website = server.Url("");
        site.codeServer = reachable ? server.Url("/")
                                    : "http://127.0.0.1:" + std::to_string(TestSupport::DeadLoopbackPort());
        site.probeTimeouts = site.controlTimeouts = {std::chrono::seconds(5), std::chrono::seconds(5),
                                                     std::chrono::seconds(5)};
        return site;
    }
    std::string Folder() const { return served.File("media/software/korvane"); }
    void Publish(const std::string& version, const Lines& files) {
        fs::create_directories(Folder());
        std::string text = "[update]\nversion=" + version + "\n";
        for (const std::string& file : files)
            text += "file=" + file + "\n";
        text +=
            "[whats_new]\nVersion: 1.12\n - uploads resume after a dropped line\n\nVersion: 1.11\n - first\n";
        TestSupport::WriteFile(Folder() + "/Korvane.inf", text);
    }
    std::string ServeFile(const std::string& name, std::int64_t size) {
        fs::create_directories(Folder());
        TestSupport::WriteNoiseFile(Folder() + "/" + name, size);
        return TestSupport::ReadFile(Folder() + "/" + name);
    }
    // What a look at the site finds, shown in the dialog.
    void ShowCheck(Gui::TWebUpdateForm& form) const {
        form.ShowCheckResult(App::CheckForUpdate(Site(), "Korvane", Utils::GetProductVersion()));
    }
};

TEST_F(WebUpdateTest, AScheduledCheckRunsWhenDueSetsTheTimeOnlyThenAndAsksAboutANewVersion) {
    Publish("1.12.0.0", {"korvane-setup.tar.gz"});
    const TDateTime now = TDateTime::Encode(2026, 8, 6, 9, 30);
    const TestSupport::TestClock clock(now);

    TDateTime last(now.Value() - 3);
    App::WebUpdateManager manager("Korvane", Site());
    EXPECT_FALSE(manager.ScheduledCheck(App::CheckWeekly, last));
    EXPECT_EQ(last, TDateTime(now.Value() - 3));
    EXPECT_TRUE(boxes.shown.empty());

    last = TDateTime(0.0); // a fresh install: never checked
    boxes.Answer(Gui::IDNO);
    EXPECT_TRUE(manager.ScheduledCheck(App::CheckMonthly, last));
    EXPECT_EQ(last, now);
    // The question comes once the check, which runs on after the call, has found the new version.
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return !boxes.shown.empty(); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "There is a new version available, would you like to see what's new?");
    EXPECT_EQ(boxes.shown[0].kind, Gui::MessageKind::Information);
    EXPECT_EQ(boxes.shown[0].buttons, Gui::MB_YESNO);

    last = TDateTime(0.0);
    EXPECT_FALSE(manager.ScheduledCheck(App::CheckNever, last));
    EXPECT_EQ(last, TDateTime(0.0));
}

// Only a manual check speaks: that there is no new version when the site said so, and why it could not
// find out otherwise; the dialog shows no new version either way.
TEST_F(WebUpdateTest, WithoutANewVersionOnlyAManualCheckSaysSoOrWhyItCouldNotAsk) {
    const TestSupport::TestClock clock(TDateTime::Encode(2026, 8, 6));
    const std::string controlUrl = server.Url("/media/software/korvane/Korvane.inf");
    const struct {
        const char* what;
        bool reachable;
        std::string published; // empty: no control file
        Gui::MessageKind kind;
        std::string text;
    } cases[] = {
        {"same version published", true, "[update]\nversion=1.11\nfile=korvane-setup.tar.gz\n",
         Gui::MessageKind::Information, "There are no updates available at the moment."},
        {"code server down", false, "[update]\nversion=1.12\nfile=korvane-setup.tar.gz\n",
         Gui::MessageKind::Warning, "Unable to check for updates: The update server cannot be reached"},
        {"no control file", true, "", Gui::MessageKind::Warning,
         "Unable to check for updates: Cannot read " + controlUrl + ": The server has no such file (404)"},
        {"damaged control file", true, "<html>moved</html>", Gui::MessageKind::Warning,
         "Unable to check for updates: The update control file gives no valid version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(served.File("media"));
        if (!c.published.empty()) {
            fs::create_directories(Folder());
            TestSupport::WriteFile(Folder() + "/Korvane.inf", c.published);
        }
        App::WebUpdateManager manager("Korvane", Site(c.reachable));
        TDateTime last(0.0);
        boxes.shown.clear();
        EXPECT_TRUE(manager.ScheduledCheck(App::CheckAlways, last));
        ASSERT_TRUE(DialogTest::WaitUntil([&] { return !manager.IsChecking(); }));
        QCoreApplication::processEvents(); // where its answer would be given
        EXPECT_TRUE(boxes.shown.empty());
        manager.ManualCheck();
        ASSERT_TRUE(DialogTest::WaitUntil([&] { return !boxes.shown.empty(); }));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.text);
        EXPECT_EQ(boxes.shown[0].kind, c.kind);
        EXPECT_EQ(manager.GetForm()->findChild<QLabel*>("NewVersionStatus")->text(),
                  "No new version is available");
        EXPECT_FALSE(manager.GetForm()->findChild<QPushButton*>("PerformUpdateButton")->isEnabled());
    }
}

TEST_F(WebUpdateTest, WhatIsNewShowsCharactersThatWouldReorderTheTextWrittenOut) {
    fs::create_directories(Folder());
    TestSupport::WriteFile(Folder() + "/Korvane.inf",
                           "[update]\nversion=1.12\nfile=korvane-setup.tar.gz\n"
                           "[whats_new]\nVersion: 1.12\n - open \u202Efdp.sh\x1B[2J\n"
                           "Version: 1.11\n");
    Gui::TWebUpdateForm form(nullptr, "Korvane");
    ShowCheck(form);
    ASSERT_TRUE(form.NewVersionAvailable());
    EXPECT_EQ(form.WhatsNewText(), "Version: 1.12\n - open \\u202Efdp.sh\\x1B[2J");
}

TEST_F(WebUpdateTest, YesShowsTheDialogWithTheNewVersionAndWhatIsNew) {
    Publish("1.12.0.0", {"korvane-setup.tar.gz"});
    App::WebUpdateManager manager("Korvane", Site());
    boxes.Answer(Gui::IDYES);
    bool shown = false;
    WhenModalNamed("TWebUpdateForm", [&](QWidget* dialog) {
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), "Brell Web Update");
        EXPECT_EQ(Child<QLabel>(dialog, "ProductName")->text(), "Korvane");
        EXPECT_EQ(Child<QLabel>(dialog, "CurrentVersion")->text(), "1.11");
        EXPECT_EQ(Child<QLabel>(dialog, "NewVersionStatus")->text(), "A new version is available:");
        EXPECT_EQ(Child<QLabel>(dialog, "NewVersion")->text(), "1.12");
        EXPECT_TRUE(Child<QPushButton>(dialog, "PerformUpdateButton")->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(dialog, "CancelButton")->isEnabled());
        EXPECT_EQ(static_cast<Gui::TWebUpdateForm*>(dialog)->WhatsNewText(),
                  "Version: 1.12\n - uploads resume after a dropped line\n");
        GuiTest::Screenshot(dialog, "web-update-new-version");
        QTest::mouseClick(Child<QPushButton>(dialog, "CloseButton"), Qt::LeftButton);
    });
    manager.ManualCheck();
    EXPECT_TRUE(DialogTest::WaitUntil([&] { return shown; }));
    EXPECT_FALSE(manager.GetForm()->isVisible());
}

// On an 800x600 screen (the offscreen platform's) the whole dialog, frame included, is on the screen, with
// its buttons and the list of what is new in view.
TEST_F(WebUpdateTest, TheDialogFitsAnEightHundredBySixHundredScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (area.width() > 800 || area.height() > 600)
        GTEST_SKIP() << "needs a screen of 800x600 at most, as the widget tests have";
    Publish("1.12", {"korvane-setup.tar.gz"});
    Gui::TWebUpdateForm form(nullptr, "Korvane");
    ShowCheck(form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return area.contains(form.frameGeometry()); }))
        << "frame " << form.frameGeometry().width() << "x" << form.frameGeometry().height() << " at "
        << form.frameGeometry().x() << "," << form.frameGeometry().y();
    const auto inView = [&](const char* name) {
        const auto* widget = Child<QWidget>(&form, name);
        return widget && widget->isVisible() &&
               form.rect().contains(QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size()));
    };
    for (const char* name :
         {"PerformUpdateButton", "CancelButton", "CloseButton", "WhatsNewPanel", "StatusBar"})
        EXPECT_TRUE(inView(name)) << name;
    GuiTest::Screenshot(&form, "web-update-800x600");
    GuiTest::ScreenScreenshot("web-update-800x600-screen");
}

class WebUpdateFormTest : public WebUpdateTest {
protected:
    std::unique_ptr<Gui::TWebUpdateForm> form;
    int highestProgress = 0;
    QString statusSeen;

    void Open() {
        form = std::make_unique<Gui::TWebUpdateForm>(nullptr, "Korvane");
        form->SetDownloadsFolder(downloads.Path().string());
        ShowCheck(*form);
        ASSERT_TRUE(form->NewVersionAvailable());
        form->show();
    }
    template <typename T = QPushButton> T* Get(const char* name) const { return Child<T>(form.get(), name); }
    // Serves the download's reports until the condition holds, noting what the bar and the status showed
    // while the download ran.
    bool RunUntil(const std::function<bool()>& done) {
        return DialogTest::WaitUntil([&] {
            if (!form->IsUpdating())
                return done();
            highestProgress = std::max(highestProgress, Get<QProgressBar>("ProgressBar")->value());
            if (statusSeen.isEmpty())
                statusSeen = Get<QStatusBar>("StatusBar")->currentMessage();
            return done();
        });
    }
    std::string Target(const std::string& name) const { return form->DownloadFolder() + "/" + name; }
};

TEST_F(WebUpdateFormTest, CancelStopsTheDownloadLeavingNothingAndASecondDownloadCompletes) {
    const std::string setup = ServeFile("korvane-1.12-setup.tar.gz", SetupSize);
    Publish("1.12", {"korvane-1.12-setup.tar.gz"});
    Open();
    EXPECT_EQ(form->DownloadFolder(), downloads.File("Korvane 1.12"));

    QTest::mouseClick(Get("PerformUpdateButton"), Qt::LeftButton);
    EXPECT_TRUE(form->IsUpdating());
    EXPECT_FALSE(Get("PerformUpdateButton")->isEnabled());
    EXPECT_FALSE(Get("CloseButton")->isEnabled());
    EXPECT_TRUE(Get("CancelButton")->isEnabled());
    ASSERT_TRUE(
        RunUntil([&] { return Get<QProgressBar>("ProgressBar")->value() >= 2 || !form->IsUpdating(); }));
    EXPECT_EQ(Get<QStatusBar>("StatusBar")->currentMessage(), "Downloading file: korvane-1.12-setup.tar.gz");
    GuiTest::Screenshot(form.get(), "web-update-downloading");
    const int shownAtCancel = Get<QProgressBar>("ProgressBar")->value();
    QTest::mouseClick(Get("CancelButton"), Qt::LeftButton);
    // Cancelled, the dialog lives on until the download's worker has ended.
    EXPECT_TRUE(form->IsUpdating());
    ASSERT_TRUE(RunUntil([&] { return !form->IsUpdating(); }));
    // Nothing is left, not even the folder the download made for the update.
    EXPECT_FALSE(fs::exists(form->DownloadFolder()));
    EXPECT_TRUE(TestSupport::FolderNames(downloads.Path()).empty());
    EXPECT_TRUE(boxes.shown.empty()); // a cancel is no error
    EXPECT_TRUE(Get("PerformUpdateButton")->isEnabled());
    EXPECT_TRUE(Get("CloseButton")->isEnabled());
    EXPECT_FALSE(Get("CancelButton")->isEnabled());
    // The bar keeps what had come (a report on its way when Cancel was pressed may still have moved it).
    const int shownAfter = Get<QProgressBar>("ProgressBar")->value();
    EXPECT_GE(shownAfter, shownAtCancel);
    EXPECT_LT(shownAfter, 100);
    EXPECT_EQ(Get<QStatusBar>("StatusBar")->currentMessage(), "Download cancelled");
    GuiTest::Screenshot(form.get(), "web-update-cancelled");

    // How the last download ended is not said of the one that starts. While the box says that the update has
    // been downloaded, and after it, the bar is full and the status bar says so too: the bar's drop back to
    // 0, which follows a step of the program's own work, is not armed.
    QTest::mouseClick(Get("PerformUpdateButton"), Qt::LeftButton);
    EXPECT_TRUE(Get<QStatusBar>("StatusBar")->currentMessage().isEmpty())
        << Get<QStatusBar>("StatusBar")->currentMessage().toStdString();
    auto* const dropTimer = form->findChild<Gui::IntervalTimer*>("ProgressResetTimer");
    ASSERT_NE(dropTimer, nullptr);
    const auto expectDone = [&] {
        EXPECT_EQ(Get<QProgressBar>("ProgressBar")->value(), 100);
        EXPECT_EQ(Get<QStatusBar>("StatusBar")->currentMessage(), "Download complete");
        EXPECT_FALSE(dropTimer->IsRunning());
    };
    boxes.whileShown = [&] {
        expectDone();
        GuiTest::Screenshot(form.get(), "web-update-downloaded");
    };
    ASSERT_TRUE(RunUntil([&] { return !form->IsUpdating(); }));
    boxes.whileShown = nullptr;
    EXPECT_TRUE(TestSupport::ReadFile(Target("korvane-1.12-setup.tar.gz")) == setup);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Korvane 1.12 has been downloaded to:\n\n" +
                                       downloads.File("Korvane 1.12") +
                                       "\n\nClose Korvane and install it from there.");
    expectDone();
}

TEST_F(WebUpdateFormTest, AFileWithoutSetupInItsNameMovesNeitherTheBarNorTheStatus) {
    const std::string notes = ServeFile("Korvane_Release.pdf", SetupSize / 4);
    Publish("1.12", {"Korvane_Release.pdf"});
    Open();
    QTest::mouseClick(Get("PerformUpdateButton"), Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return !form->IsUpdating(); }));
    EXPECT_EQ(highestProgress, 0);
    EXPECT_TRUE(statusSeen.isEmpty()) << statusSeen.toStdString();
    EXPECT_TRUE(TestSupport::ReadFile(Target("Korvane_Release.pdf")) == notes);
}

// The box says in words what went wrong with which file; the bar keeps what came of it, the status bar says
// that the download failed, and a folder the download made is gone while one that was there stays.
TEST_F(WebUpdateFormTest, AFailedDownloadSaysWhyKeepsWhatCameAndRemovesTheFolderItMade) {
    constexpr int Mib = 1 << 20;
    const struct {
        const char* what;
        std::string file;
        std::string box;
        int lowestBar;
        int highestBar;
        bool folderThere;
    } cases[] = {
        {"no such file", "missing-setup.tar.gz",
         "Cannot download missing-setup.tar.gz: The server has no such file (404)", 0, 0, false},
        {"no such file, the folder there before", "missing-setup.tar.gz",
         "Cannot download missing-setup.tar.gz: The server has no such file (404)", 0, 0, true},
        {"a quarter of the file, then the connection closed",
         server.Url("/_short/korvane-1.12-setup.tar.gz?sent=" + std::to_string(4 * Mib) +
                    "&length=" + std::to_string(16 * Mib)),
         "Cannot download korvane-1.12-setup.tar.gz: The download ended early", 1, 25, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(downloads.Path() / "Korvane 1.12");
        boxes.shown.clear();
        Publish("1.12", {c.file});
        Open();
        if (c.folderThere) {
            fs::create_directories(form->DownloadFolder());
            TestSupport::WriteFile(Target("notes.txt"), "the user's own");
        }
        QString statusAtBox;
        boxes.whileShown = [&] { statusAtBox = Get<QStatusBar>("StatusBar")->currentMessage(); };
        QTest::mouseClick(Get("PerformUpdateButton"), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return !form->IsUpdating(); }));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].kind, Gui::MessageKind::Error);
        EXPECT_EQ(boxes.shown[0].text, c.box);
        EXPECT_EQ(statusAtBox, "Download failed");
        EXPECT_EQ(Get<QStatusBar>("StatusBar")->currentMessage(), "Download failed");
        EXPECT_GE(Get<QProgressBar>("ProgressBar")->value(), c.lowestBar);
        EXPECT_LE(Get<QProgressBar>("ProgressBar")->value(), c.highestBar);
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(Get("PerformUpdateButton")->isEnabled());
        if (c.folderThere)
            EXPECT_EQ(TestSupport::FolderNames(form->DownloadFolder()),
                      std::vector<std::string>{"notes.txt"});
        else
            EXPECT_FALSE(fs::exists(form->DownloadFolder()));
        if (c.lowestBar > 0)
            GuiTest::Screenshot(form.get(), "web-update-failed");
        boxes.whileShown = nullptr;
    }
}

TEST_F(WebUpdateFormTest, ClosingWhileADownloadRunsCancelsItAndWaitsForItsEnd) {
    ServeFile("korvane-1.12-setup.tar.gz", SetupSize);
    Publish("1.12", {"korvane-1.12-setup.tar.gz"});
    Open();
    form->hide();
    GuiTest::WhenModal([&](QWidget*) {
        QTest::mouseClick(Get("PerformUpdateButton"), Qt::LeftButton);
        RunUntil([&] { return Get<QProgressBar>("ProgressBar")->value() >= 2; });
        QTest::keyClick(form.get(), Qt::Key_Escape); // as the close box would
        EXPECT_TRUE(form->isVisible());
    });
    form->exec();
    EXPECT_FALSE(form->IsUpdating());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(fs::exists(form->DownloadFolder()));
    EXPECT_TRUE(boxes.shown.empty());
}

// A site whose servers take the connection and never answer, with time-outs far longer than any test: only a
// cancel ends a check on it.
class HangingSiteTest : public testing::Test {
protected:
    TestSupport::HangingServer hanging;
    GuiTest::ScriptedMessageBoxes boxes;
    Ticker ticker;

    App::WebUpdateSite Site() const {
        App::WebUpdateSite site;
        site.website = hanging.Url("");
        site.codeServer = hanging.Url("/");
        site.probeTimeouts = site.controlTimeouts = {std::chrono::minutes(10), std::chrono::minutes(10),
                                                     std::chrono::minutes(10)};
        return site;
    }
};

// While the check waits on the server, its dialog says so and the event loop runs: timers fire, and Cancel
// (or Esc) is taken and ends the check at once. Nothing is said afterwards, and the check lets go of the
// server.
TEST_F(HangingSiteTest, AManualCheckSaysItIsCheckingAndCancelEndsIt) {
    const struct {
        const char* what;
        std::function<void(QWidget*)> cancel;
    } cases[] = {
        {"Cancel",
         [](QWidget* dialog) {
             QTest::mouseClick(Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
         }},
        {"Esc", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        App::WebUpdateManager manager("Korvane", Site());
        bool shown = false;
        WhenModalNamed("UpdateCheckDialog", [&](QWidget* dialog) {
            shown = true;
            EXPECT_TRUE(DialogTest::WaitUntil([&] { return hanging.Open() == 1; }));
            EXPECT_TRUE(ticker.TicksOn());
            EXPECT_TRUE(manager.IsChecking());
            EXPECT_EQ(hanging.Open(), 1);
            EXPECT_EQ(dialog->windowTitle(), "Brell Web Update");
            EXPECT_EQ(Child<QLabel>(dialog, "CheckingText")->text(), "Checking for updates...");
            GuiTest::Screenshot(dialog, "web-update-checking");
            c.cancel(dialog);
        });
        manager.ManualCheck();
        // The call returns at once; the dialog and its Cancel come from the event loop.
        EXPECT_TRUE(manager.IsChecking());
        ASSERT_TRUE(DialogTest::WaitUntil([&] { return shown; }));
        EXPECT_FALSE(manager.IsChecking());
        EXPECT_TRUE(DialogTest::WaitUntil([&] { return hanging.Open() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(manager.GetForm()->isVisible());
    }
}

// A site whose server never takes the connection (its queue of connections is full): a check waits in its
// connect, with time-outs far longer than the test. Cancel ends it; so does the manager's end, as at the
// program's exit, without a word.
TEST(StalledConnectTest, ACheckWaitingForTheConnectionEndsWithCancelOrWithItsManager) {
    const TestSupport::FullBacklogListener full;
    GuiTest::ScriptedMessageBoxes boxes;
    App::WebUpdateSite site;
    site.website = full.Url("");
    site.codeServer = full.Url("/");
    site.probeTimeouts =
        site.controlTimeouts = {std::chrono::minutes(10), std::chrono::minutes(10), std::chrono::minutes(10)};
    {
        App::WebUpdateManager manager("Korvane", site);
        bool cancelled = false;
        WhenModalNamed("UpdateCheckDialog", [&](QWidget* dialog) {
            EXPECT_TRUE(DialogTest::WaitUntil([&] { return full.ConnectWaiting(); }));
            QTest::mouseClick(Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
            cancelled = true;
        });
        manager.ManualCheck();
        ASSERT_TRUE(DialogTest::WaitUntil([&] { return cancelled; }));
        EXPECT_FALSE(manager.IsChecking());
        EXPECT_TRUE(DialogTest::WaitUntil([&] { return !full.ConnectWaiting(); }));
    }
    auto manager = std::make_unique<App::WebUpdateManager>("Korvane", site);
    TDateTime last(0.0);
    EXPECT_TRUE(manager->ScheduledCheck(App::CheckAlways, last));
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return full.ConnectWaiting(); }));
    manager.reset();
    EXPECT_FALSE(full.ConnectWaiting());
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown.empty());
}

// The scheduled check returns at once and runs on while the caller goes about its events; the manager's end,
// as at the program's exit, ends the check without a word.
TEST_F(HangingSiteTest, AScheduledCheckLeavesTheCallerFreeAndEndsWithItsManager) {
    auto manager = std::make_unique<App::WebUpdateManager>("Korvane", Site());
    TDateTime last(0.0);
    EXPECT_TRUE(manager->ScheduledCheck(App::CheckAlways, last));
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return hanging.Open() == 1; }));
    EXPECT_TRUE(ticker.TicksOn());
    EXPECT_TRUE(manager->IsChecking());
    EXPECT_EQ(hanging.Open(), 1);
    manager.reset();
    EXPECT_TRUE(DialogTest::WaitUntil([&] { return hanging.Open() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(hanging.Accepted(), 1);
}

} // namespace
