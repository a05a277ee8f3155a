// The real main window on the offscreen platform, found and driven through its components' object names:
// what it shows, its menus, lists, status bars and auto-process controls, the log window, what it writes at
// exit, and whole runs against the loopback servers, with the window closed in the middle of one.

#include "gui/MainForm.h"
#include "app/IniSettings.h"
#include "gui/IntervalTimer.h"
#include "gui/LineLimitedLabel.h"
#include "gui/LogViewFrame.h"
#include "gui/MainFormController.h"
#include "gui/OwnerDataModel.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/mainwindow/ControllerHarness.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using GuiTest::Child;
using MainWindowTest::ScriptedDialogs;

std::string Sha256Sum(const std::string& path) {
    const auto result = TestSupport::RunCommand("sha256sum -- " + TestSupport::ShellQuote(path));
    return result.exitCode == 0 ? result.output.substr(0, 64) : "";
}

std::vector<std::string> Captions(const QMenu* menu) {
    std::vector<std::string> captions;
    for (const QAction* item : menu->actions())
        captions.push_back(GuiTest::MenuCaption(item));
    return captions;
}

std::vector<std::string> Headers(const QTableView* list) {
    std::vector<std::string> headers;
    for (int i = 0; i < list->model()->columnCount(); ++i)
        headers.push_back(
            list->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return headers;
}

std::string Cell(const QTableView* list, int row, int column, int role = Qt::DisplayRole) {
    return list->model()->data(list->model()->index(row, column), role).toString().toStdString();
}

// The program itself in a process of its own, made with posix_spawn (a fork of this process, whose Qt runs
// threads, could hang on a lock one of them held), its output dropped. It is killed when the object goes.
// The close signals start with their default handling whatever this process inherited; a launcher (nohup)
// may be put before the program.
class SpawnedProgram {
public:
    SpawnedProgram(const std::string& program, const std::vector<std::string>& settings,
                   const std::string& launcher = "") {
        std::vector<std::string> environment(settings);
        for (char** setting = environ; *setting; ++setting) {
            const std::string_view name(*setting, std::strcspn(*setting, "="));
            if (std::none_of(settings.begin(), settings.end(), [&](const std::string& own) {
                    return own.starts_with(std::string(name) + "=");
                }))
                environment.emplace_back(*setting);
        }
        std::vector<char*> envp;
        for (std::string& setting : environment)
            envp.push_back(setting.data());
        envp.push_back(nullptr);
        std::vector<std::string> command{program};
        if (!launcher.empty())
            command.insert(command.begin(), launcher);
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t closeSignals;
        sigemptyset(&closeSignals);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&closeSignals, signal);
        posix_spawnattr_setsigdefault(&attributes, &closeSignals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~SpawnedProgram() { Kill(); }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool Running() {
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }
    void Signal(int signal) const {
        if (pid > 0)
            kill(pid, signal);
    }
    // Whether the kernel has `signal` as ignored (not caught) for the process, from /proc.
    bool Ignores(int signal) const {
        for (const std::string& line :
             Utils::SplitString(TestSupport::ReadFile("/proc/" + std::to_string(pid) + "/status"), '\n')) {
            if (line.starts_with("SigIgn:"))
                return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
        return false;
    }
    // Once it has ended (Running false): whether it returned from main with 0.
    bool ExitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    void Kill() {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    int status = -1;
};

// The window on an application folder of its own, its dialogs and boxes answered by the test.
class MainFormTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(App());
        TestSupport::WriteFile(AppFile("Korvane.1.11"), "kept by an earlier start");
        fs::create_directories(SurveyRoot() + "/P1");
        fs::create_directories(SurveyRoot() + "/Other");
    }
    void TearDown() override { form.reset(); }

    std::string App() const { return dir.File("app"); }
    std::string AppFile(const std::string& name) const { return App() + "/" + name; }
    std::string SettingsFile() const { return AppFile("Korvane.ini"); }
    std::string SurveyRoot() const { return dir.File("survey"); }

    // Makes and shows the window, and waits for its start-up step. Without scripted dialogs the program's
    // own are shown.
    void Open(bool scriptedDialogs = true) {
        Gui::TMainForm::Setup setup;
        if (scriptedDialogs) {
            auto scripted = std::make_unique<ScriptedDialogs>();
            dialogs = scripted.get();
            setup.dialogs = std::move(scripted);
        }
        setup.applicationFolder = App();
        setup.settingsFile = SettingsFile();
        form = std::make_unique<Gui::TMainForm>(std::move(setup));
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return PanelText("MainStatusBar", 0).starts_with("Project: "); }));
    }
    void Close() { form.reset(); }

    template <typename T> T* Find(const char* name) const {
        T* found = Child<T>(form.get(), name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string PanelText(const char* bar, int panel) const {
        const auto* label = Child<QLabel>(Find<QStatusBar>(bar), ("Panel" + std::to_string(panel)).c_str());
        return label ? label->text().toStdString() : "";
    }
    Gui::MainFormController& C() { return form->Controller(); }
    bool Logged(const std::string& text) const {
        return TestSupport::ReadFile(AppFile("_kvn_log.txt")).find(": " + text + "\r\n") != std::string::npos;
    }
    // The texts of the log's lines since the program last started, without their times.
    std::vector<std::string> LastStartsLog() const {
        std::vector<std::string> lines;
        for (const std::string& line :
             Utils::SplitString(TestSupport::ReadFile(AppFile("_kvn_log.txt")), '\n')) {
            const std::size_t text = line.find(": ");
            std::string shown = text == std::string::npos ? line : line.substr(text + 2);
            if (!shown.empty() && shown.back() == '\r')
                shown.pop_back();
            if (shown == "Korvane started.")
                lines.clear();
            lines.push_back(std::move(shown));
        }
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

    void UseServer(const TestSupport::TestServer& server) {
        App::KVNProject& project = C().GetApplicationData().project;
        project.project_root_dir = SurveyRoot();
        project.ftp_connection.details = {server.type, 2,           server.host,
                                          server.port, server.user, server.password};
        project.process_parms = {};
        project.process_parms.p1_run_upload = project.process_parms.other_run_upload = true;
        C().SaveCurrentProject();
    }
    bool WaitForIdle() {
        return QTest::qWaitFor([&] { return !C().IsProcessing() && !C().IsToolRunning(); }, 90'000);
    }
    // Handles what the window has posted until a round of it moves none of its widgets: a resize lays the
    // window out in rounds (a label that wraps to the new width posts the next), and a test on a loaded
    // machine may otherwise look between two of them.
    void SettleLayout() {
        const auto geometries = [&] {
            std::vector<QRect> all;
            for (const QWidget* widget : form->findChildren<QWidget*>())
                all.push_back(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()));
            return all;
        };
        for (std::vector<QRect> before;;) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            std::vector<QRect> now = geometries();
            if (now == before)
                return;
            before = std::move(now);
        }
    }

    TestSupport::TempDir dir;
    GuiTest::ScriptedMessageBoxes boxes;
    GuiTest::ScriptedFilePicker picker;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<Gui::TMainForm> form;
};

TEST_F(MainFormTest, ShowsItsCaptionMenusListsAndButtons) {
    Open();
    EXPECT_EQ(form->windowTitle().toStdString(), "Brell - Korvane - 1.11");
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"SelectFilesButton", "Select Files"},
        {"ProcessFilesButton", "Process Files"},
        {"StopButton", "Stop"},
        {"ClearHistoryButton", "Clear History"}};
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(Find<QPushButton>(name)->text().toStdString(), caption);
    EXPECT_EQ(Find<QCheckBox>("AutoProcessNewFiles")->text().toStdString(), "Auto-process new files");
    EXPECT_EQ(Find<QLabel>("FileUploadLabel")->text().toStdString(), "Files to be processed:");
    EXPECT_EQ(Find<QLabel>("FileHistoryLabel")->text().toStdString(), "Process history:");
    EXPECT_EQ(Find<QLabel>("AutoProcessTimeLabel")->text().toStdString(), "Every:");
    EXPECT_EQ(Find<QLabel>("AutoProcessTimeLabel2")->text().toStdString(), "seconds");

    EXPECT_EQ(Captions(Find<QMenu>("FileMenu")), std::vector<std::string>{"Exit"});
    EXPECT_EQ(Captions(Find<QMenu>("ProjectMenu")),
              (std::vector<std::string>{"New", "Open", "Edit", "Save As", "Delete", "Recent", "-",
                                        "Open Project Folder"}));
    EXPECT_EQ(Captions(Find<QMenu>("ViewMenu")), std::vector<std::string>{"Log"});
    EXPECT_EQ(
        Captions(Find<QMenu>("ToolsMenu")),
        (std::vector<std::string>{"Options", "Decimate File", "Undecimate File", "Create Checksum File"}));
    EXPECT_EQ(Captions(Find<QMenu>("HelpMenu")),
              (std::vector<std::string>{"Manual", "Release Notes", "-", "Check For Updates", "About"}));
    EXPECT_EQ(Captions(Find<QMenu>("UploadPopupMenu")),
              (std::vector<std::string>{"Remove Selected", "Remove All", "Do Not Upload Selected",
                                        "Do Not Upload All"}));
    EXPECT_EQ(Captions(Find<QMenu>("HistoryPopupMenu")),
              (std::vector<std::string>{"Remove Selected", "Remove All", "Process Selected Again",
                                        "Process All Again"}));
    EXPECT_EQ(Headers(Find<QTableView>("FileListUpload")),
              (std::vector<std::string>{"File", "Type", "Status", "Modified", "Size"}));
    EXPECT_EQ(
        Headers(Find<QTableView>("FileListHistory")),
        (std::vector<std::string>{"File", "Type", "Status", "Modified", "Uploaded", "Size", "Upload Size"}));

    // The bars stacked top to bottom; idle, the progress and its text are hidden, as is auto-processing.
    const QLayout* bars = Find<QWidget>("StatusPanel")->layout();
    EXPECT_LT(bars->indexOf(Find<QWidget>("MainStatusBar")), bars->indexOf(Find<QWidget>("ProgressBar")));
    EXPECT_LT(bars->indexOf(Find<QWidget>("ProgressBar")), bars->indexOf(Find<QWidget>("ProgressStatusBar")));
    EXPECT_LT(bars->indexOf(Find<QWidget>("ProgressStatusBar")),
              bars->indexOf(Find<QWidget>("AutoProcessingStatusBar")));
    EXPECT_FALSE(Find<QProgressBar>("ProgressBar")->isVisible());
    EXPECT_FALSE(Find<QStatusBar>("AutoProcessingStatusBar")->isVisible());
    EXPECT_FALSE(Find<QPushButton>("StopButton")->isEnabled());
    EXPECT_EQ(PanelText("MainStatusBar", 0), "Project: default");
    EXPECT_EQ(PanelText("MainStatusBar", 1), "0 files processed");
    GuiTest::Screenshot(form.get(), "main-window-empty");
}

TEST_F(MainFormTest, StartUpRunsOnceAfterTheWindowShows) {
    Open();
    form->hide();
    form->show();
    QTest::qWait(50);
    EXPECT_EQ(dialogs->scheduledChecks, 1);
    EXPECT_TRUE(fs::exists(AppFile("Project/default.kvnproj")));
}

TEST_F(MainFormTest, HistoryRowsShowFailuresAndTheirHints) {
    Open();
    C().GetApplicationData().project.project_root_dir = SurveyRoot();
    std::vector<std::string> paths;
    for (const char* name : {"P1/a.p190", "P1/b.p190", "P1/c.p190"}) {
        paths.push_back(SurveyRoot() + "/" + name);
        TestSupport::WriteFile(paths.back(), name);
    }
    picker.Answer(paths);
    QTest::mouseClick(Find<QPushButton>("SelectFilesButton"), Qt::LeftButton);
    ASSERT_EQ(picker.setups.size(), 1u);
    EXPECT_EQ(picker.setups[0].title, "Select Files for Processing");
    EXPECT_EQ(picker.setups[0].mode, Gui::FileDialogSetup::Mode::OpenFiles);
    TestSupport::Shell(AppFile("main_db.db"),
                       "update upload_file set upload_status = 3, num_failed_uploads = 2, err_msg = 'File "
                       "processing failed: refused' where path like '%a.p190';"
                       "update upload_file set upload_status = 2 where path like '%b.p190';");
    form->UpdateFileCounts();
    const auto* history = Find<QTableView>("FileListHistory");
    const auto* pending = Find<QTableView>("FileListUpload");
    ASSERT_EQ(history->model()->rowCount(), 2);
    ASSERT_EQ(pending->model()->rowCount(), 1);
    const int failed = Cell(history, 0, 0) == "a.p190" ? 0 : 1;
    EXPECT_EQ(Cell(history, failed, 2), "Failed (2)");
    EXPECT_EQ(Cell(history, failed, 0, Qt::ToolTipRole), paths[0] + "\nFile processing failed: refused");
    EXPECT_EQ(Cell(history, 1 - failed, 2), "Processed");
    EXPECT_EQ(Cell(history, 1 - failed, 0, Qt::ToolTipRole), paths[1]);
    EXPECT_EQ(Cell(pending, 0, 0), "c.p190");
    EXPECT_EQ(Cell(pending, 0, 1), "P1");
    EXPECT_EQ(Cell(pending, 0, 2), "Pending");
    EXPECT_EQ(Cell(pending, 0, 4), "1 KB");
    EXPECT_EQ(Cell(pending, 0, 0, Qt::ToolTipRole), paths[2]);
    EXPECT_EQ(PanelText("MainStatusBar", 1), "2 files processed (1 failed)");
    GuiTest::Screenshot(form.get(), "main-window-history");
}

// A date and time in the user's format fits its column whole, as the list draws it (the text between the
// cell's margins, cut with "..." when it is too long).
TEST_F(MainFormTest, DateColumnsShowTheWholeDateAndTime) {
    Open();
    C().GetApplicationData().project.project_root_dir = SurveyRoot();
    const std::string path = SurveyRoot() + "/Other/notes.txt";
    TestSupport::WriteFile(path, "notes");
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 300));
    C().AddChosenFiles({path});
    TestSupport::WriteFile(SurveyRoot() + "/Other/queued.txt", "queued");
    C().AddChosenFiles({SurveyRoot() + "/Other/queued.txt"});
    TestSupport::Shell(AppFile("main_db.db"), "update upload_file set upload_status = 2, uploaded_date = "
                                              "'2026-12-28 22:58:58.000' where path like '%notes.txt';");
    form->UpdateFileCounts();
    const auto fits = [](const QTableView* list, int column) {
        const std::string text = Cell(list, 0, column);
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        const int room = list->horizontalHeader()->sectionSize(column) - 2 * margin;
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(
            list->fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight, room).toStdString(),
            text)
            << list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    };
    fits(Find<QTableView>("FileListUpload"), 3);
    fits(Find<QTableView>("FileListHistory"), 3);
    fits(Find<QTableView>("FileListHistory"), 4);
}

TEST_F(MainFormTest, TheLogWindowFollowsViewLogAndItsCloseBox) {
    Open();
    auto* viewLog = Find<QAction>("ViewLogItem");
    EXPECT_FALSE(form->LogWindow()->isVisible());
    viewLog->trigger();
    EXPECT_TRUE(viewLog->isChecked());
    EXPECT_TRUE(form->LogWindow()->isVisible());
    EXPECT_NE(form->LogWindow()->GetLogView()->GetText().find("Korvane started."), std::string::npos);
    form->LogWindow()->close();
    EXPECT_FALSE(form->LogWindow()->isVisible());
    EXPECT_FALSE(viewLog->isChecked());
    viewLog->trigger();
    EXPECT_TRUE(form->LogWindow()->isVisible());
    QTest::mouseClick(Child<QCheckBox>(form->LogWindow(), "VerboseLogging"), Qt::LeftButton);
    Close();

    // Shown at the next start, as it was at exit, and verbose.
    App::IniSettings settings(SettingsFile(), true);
    EXPECT_TRUE(settings.ReadBool("APPLICATION", "view_log", false));
    EXPECT_TRUE(settings.ReadBool("APPLICATION", "verbose_logging", false));
    Open();
    EXPECT_TRUE(form->LogWindow()->isVisible());
    EXPECT_TRUE(Find<QAction>("ViewLogItem")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(form->LogWindow(), "VerboseLogging")->isChecked());
}

// File, Exit with the log window open: the application's quit then closes every window (closeAllWindows,
// as QApplication does on its quit event), the log window among them, which is not the user unticking
// View, Log.
TEST_F(MainFormTest, TheLogWindowOpenAtExitComesBackAtTheNextStart) {
    Open();
    Find<QAction>("ViewLogItem")->trigger();
    ASSERT_TRUE(form->LogWindow()->isVisible());
    Find<QAction>("ExitItem")->trigger();
    EXPECT_FALSE(form->isVisible());
    QApplication::closeAllWindows();
    EXPECT_FALSE(form->LogWindow()->isVisible());
    Close();
    EXPECT_TRUE(App::IniSettings(SettingsFile(), true).ReadBool("APPLICATION", "view_log", false));
    Open();
    EXPECT_TRUE(form->LogWindow()->isVisible());
}

// Closed before its start-up step ran (a close signal just after launch), the window has neither read its
// project nor filled its menus: the settings that step fills stay as they were in the file.
TEST_F(MainFormTest, ClosedBeforeStartUpTheWindowKeepsTheSettingsStartUpReads) {
    const std::string before = "[APPLICATION]\nupdate_check_frequency=4\ncurrent_project=Survey\nview_log=1\n"
                               "recent_projects_Count=2\nrecent_projects_0=Survey\nrecent_projects_1=North\n";
    TestSupport::WriteFile(SettingsFile(), before);
    Gui::TMainForm::Setup setup;
    setup.dialogs = std::make_unique<ScriptedDialogs>();
    setup.applicationFolder = App();
    setup.settingsFile = SettingsFile();
    form = std::make_unique<Gui::TMainForm>(std::move(setup));
    form->show();
    ASSERT_TRUE(form->close());
    Close();

    // Read as text, key by key, not with the program's own reader.
    const auto values = [](const std::string& text) {
        std::map<std::string, std::string> found;
        for (std::string line : Utils::SplitString(text, '\n')) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (const std::size_t equals = line.find('='); equals != std::string::npos)
                found[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return found;
    };
    const auto kept = values(before);
    const auto after = values(TestSupport::ReadFile(SettingsFile()));
    for (const auto& [key, value] : kept) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(after.contains(key));
        EXPECT_EQ(after.at(key), value);
    }
}

// Closing while a tool runs: the same question; Yes cancels the tool, which leaves no output and shows no
// further box, and the window closes once it has ended.
TEST_F(MainFormTest, ClosingWhileAToolRunsCancelsItAndThenCloses) {
    Open();
    const std::string input = SurveyRoot() + "/P1/long.p190";
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 64 << 20;
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, options));
    picker.Answer({input});
    Find<QAction>("DecimateFileItem")->trigger();
    ASSERT_TRUE(C().IsToolRunning());
    EXPECT_FALSE(Find<QAction>("UndecimateFileItem")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("StopButton")->isEnabled());
    boxes.Answer(Gui::IDYES);
    EXPECT_FALSE(form->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 60'000));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(Logged("Process cancelled: no output file was written."));
    EXPECT_FALSE(fs::exists(input + ".~decimated_v1"));
}

// The tool ends while the question is up (its box with the output path comes on top of it): Yes then finds
// nothing to stop, and the window closes at once instead of waiting, disabled, for an end that has already
// been.
TEST_F(MainFormTest, AToolThatEndsWhileTheCloseQuestionIsUpStillLetsTheWindowClose) {
    Open();
    const std::string input = SurveyRoot() + "/P1/short.p190";
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, {}));
    picker.Answer({input});
    Find<QAction>("DecimateFileItem")->trigger();
    ASSERT_TRUE(C().IsToolRunning());
    boxes.whileShown = [&] { ASSERT_TRUE(WaitForIdle()); };
    boxes.Answer(Gui::IDOK); // the tool's box, shown and answered inside the question
    boxes.Answer(Gui::IDYES);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5'000));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[0].text.starts_with("Files are being processed."));
    EXPECT_EQ(boxes.shown[1].text, "Decimated file created: " + input + ".~decimated_v1");
    EXPECT_TRUE(Logged("Process complete."));
}

// The check box and the interval are stored in the project file. The field takes whole seconds from 1 to a
// day: letters cannot be typed, and an empty field, 0 or a larger number is never stored: the bar says why,
// the project keeps the interval it had before the typing, which comes back into the field when the typing
// ends.
TEST_F(MainFormTest, AutoProcessControlsStoreTheProjectAndArmTheTimer) {
    Open();
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    ASSERT_NE(timer, nullptr);
    auto* check = Find<QCheckBox>("AutoProcessNewFiles");
    auto* seconds = Find<QLineEdit>("AutoProcessTime");
    C().GetApplicationData().project.project_root_dir = SurveyRoot();
    EXPECT_FALSE(seconds->isEnabled());
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetInterval(), 60'000);
    EXPECT_TRUE(seconds->isEnabled());
    EXPECT_TRUE(Find<QStatusBar>("AutoProcessingStatusBar")->isVisible());
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 0), "AUTO PROCESSING ACTIVE");
    App::IniSettings project(AppFile("Project/default.kvnproj"), true);
    EXPECT_TRUE(project.ReadBool("PROCESS", "auto_process", false));

    const std::string refused = "The interval must be 1 to 86400 seconds";
    struct Case {
        const char* typed;
        const char* shown;  // what the field holds after the typing
        int stored;         // the project's interval afterwards
        bool told;          // the bar says the value is not taken
        const char* ending; // what the field holds once Return ended the typing
    };
    for (const Case& c :
         {Case{"", "", 60, true, "60"}, Case{"0", "0", 60, true, "60"}, Case{"abc", "", 60, true, "60"},
          Case{"-5", "5", 5, false, "5"}, Case{"15", "15", 15, false, "15"},
          Case{"86401", "86401", 15, true, "15"}, Case{"999999999999", "999999999999", 15, true, "15"},
          Case{"86400", "86400", 86'400, false, "86400"}, Case{"", "", 86'400, true, "86400"}}) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        seconds->clear();
        QTest::keyClicks(seconds, c.typed);
        EXPECT_EQ(seconds->text().toStdString(), c.shown);
        EXPECT_EQ(C().GetProject().process_parms.auto_process_time_secs, c.stored);
        EXPECT_TRUE(timer->IsRunning());
        EXPECT_EQ(timer->GetInterval(), C().GetProject().process_parms.auto_process_time_secs * 1000);
        EXPECT_EQ(PanelText("AutoProcessingStatusBar", 0), "AUTO PROCESSING ACTIVE");
        EXPECT_EQ(PanelText("AutoProcessingStatusBar", 1), c.told ? refused : "");
        App::IniSettings saved(AppFile("Project/default.kvnproj"), true);
        EXPECT_EQ(saved.ReadInteger("PROCESS", "auto_process_time_secs", -1),
                  C().GetProject().process_parms.auto_process_time_secs);
        QTest::keyClick(seconds, Qt::Key_Return);
        EXPECT_EQ(seconds->text().toStdString(), c.ending);
        EXPECT_EQ(PanelText("AutoProcessingStatusBar", 1), "");
    }
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_FALSE(Find<QStatusBar>("AutoProcessingStatusBar")->isVisible());
}

// An interval no pass can run with (a project file from an older version holding 0) and a project folder that
// is not there: the bar says that auto-processing is not active and why, for as long as that lasts, and a
// tick while the folder is missing books nothing as failed.
TEST_F(MainFormTest, TheAutoProcessingBarSaysWhyNoPassCanRun) {
    Open();
    App::KVNProject& project = C().GetApplicationData().project;
    project.project_root_dir = SurveyRoot();
    project.process_parms.auto_process = true;
    project.process_parms.auto_process_time_secs = 0;
    ASSERT_TRUE(C().SaveProjectAs("Zero"));
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 0), "AUTO PROCESSING NOT ACTIVE");
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 1), "The interval must be 1 to 86400 seconds");

    auto* seconds = Find<QLineEdit>("AutoProcessTime");
    seconds->selectAll();
    QTest::keyClicks(seconds, "30");
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 0), "AUTO PROCESSING ACTIVE");

    const std::string missing = dir.File("unplugged");
    const std::string queued = missing + "/Other/notes.txt";
    project.project_root_dir = missing;
    TestSupport::Shell(
        AppFile("main_db.db"),
        "insert into upload_file (project_id, path, size, uploaded_size, modified_date, "
        "uploaded_date, upload_file_type, upload_status, err_msg, num_failed_uploads) select id, '" +
            queued +
            "', 5, 0, '2026-12-01 10:00:00.000', '', 4, 0, '', 0 from upload_project "
            "where project_name = 'Zero';");
    emit timer->timeout();
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 0), "AUTO PROCESSING NOT ACTIVE");
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 1), "Project folder not found: " + missing);
    EXPECT_FALSE(C().IsProcessing());
    EXPECT_EQ(C().CountFailed(), 0);
    GuiTest::Screenshot(form.get(), "main-window-folder-missing");

    fs::create_directories(missing + "/Other");
    TestSupport::WriteFile(queued, "notes");
    project.process_parms.other_run_upload = false;
    project.process_parms.p1_run_upload = false;
    emit timer->timeout();
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 0), "AUTO PROCESSING ACTIVE");
    EXPECT_NE(PanelText("AutoProcessingStatusBar", 1), "Project folder not found: " + missing);
    ASSERT_TRUE(WaitForIdle());
}

// Each tick of the timer says what its pass found: a new file is first watched (the log says so, and so does
// the bar), a file still changing is nothing new, and once it has stopped changing it is queued and a run
// starts (its server cannot be reached here, which ends the run at once).
TEST_F(MainFormTest, TheAutoProcessingBarSaysWhatEachPassFound) {
    Open();
    App::KVNProject& project = C().GetApplicationData().project;
    project.project_root_dir = SurveyRoot();
    project.ftp_connection.details = {0, 2, "127.0.0.1", TestSupport::ClosedPort(), "survey", ""};
    project.process_parms.other_run_upload = true;
    project.process_parms.auto_process = true;
    project.process_parms.auto_process_time_secs = 3600;
    ASSERT_TRUE(C().SaveProjectAs("Watch"));
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    const std::string notes = SurveyRoot() + "/Other/notes.txt";
    const struct {
        const char* what;
        std::string written; // empty: the file is left as it is
        const char* said;
    } ticks[] = {
        {"a new file", "first notes", "New files were found, they are monitored for size changes"},
        {"the file still growing", "first notes, more", "No new files found"},
        {"the file stopped changing", "", "New files were found to upload"},
    };
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.what);
        if (!tick.written.empty())
            TestSupport::WriteFile(notes, tick.written);
        emit timer->timeout();
        EXPECT_EQ(PanelText("AutoProcessingStatusBar", 1), tick.said);
        ASSERT_TRUE(WaitForIdle());
    }
    EXPECT_TRUE(Logged("Found new file, this will be monitored for size changes:"));
    EXPECT_EQ(C().CountNotProcessed(), 1);
}

// The field's maximum holds for what is typed: an interval above a day that a project file holds runs the
// timer as it did, and the field shows it as taken.
TEST_F(MainFormTest, AStoredIntervalAboveADayKeepsRunning) {
    Open();
    App::KVNProject& project = C().GetApplicationData().project;
    project.project_root_dir = SurveyRoot();
    project.process_parms.auto_process = true;
    project.process_parms.auto_process_time_secs = 90'000;
    ASSERT_TRUE(C().SaveProjectAs("Daily"));
    ASSERT_TRUE(C().OpenProject("Daily"));
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetInterval(), 90'000'000);
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 0), "AUTO PROCESSING ACTIVE");
    EXPECT_EQ(PanelText("AutoProcessingStatusBar", 1), "");
    auto* seconds = Find<QLineEdit>("AutoProcessTime");
    EXPECT_EQ(seconds->text().toStdString(), "90000");
    EXPECT_TRUE(seconds->hasAcceptableInput());
    App::IniSettings saved(AppFile("Project/Daily.kvnproj"), true);
    EXPECT_EQ(saved.ReadInteger("PROCESS", "auto_process_time_secs", -1), 90'000);
}

// Another project's auto-process values replace the shown ones whole: the check box, the interval and the
// fields it enables, the timer and the auto-processing bar, without writing either project file.
TEST_F(MainFormTest, OpeningAProjectShowsItsAutoProcessState) {
    Open();
    C().GetApplicationData().project.process_parms.auto_process = true;
    ASSERT_TRUE(C().SaveProjectAs("Night"));
    const std::string night = TestSupport::ReadFile(AppFile("Project/Night.kvnproj"));
    const std::string standard = TestSupport::ReadFile(AppFile("Project/default.kvnproj"));
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    for (const auto& [name, on] :
         {std::pair{"default", false}, std::pair{"Night", true}, std::pair{"default", false}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(C().OpenProject(name));
        EXPECT_EQ(Find<QCheckBox>("AutoProcessNewFiles")->isChecked(), on);
        EXPECT_EQ(Find<QLineEdit>("AutoProcessTime")->text().toStdString(), "60");
        EXPECT_EQ(Find<QLineEdit>("AutoProcessTime")->isEnabled(), on);
        EXPECT_EQ(Find<QLabel>("AutoProcessTimeLabel")->isEnabled(), on);
        EXPECT_EQ(timer->IsRunning(), on);
        EXPECT_EQ(Find<QStatusBar>("AutoProcessingStatusBar")->isVisible(), on);
    }
    EXPECT_EQ(TestSupport::ReadFile(AppFile("Project/Night.kvnproj")), night);
    EXPECT_EQ(TestSupport::ReadFile(AppFile("Project/default.kvnproj")), standard);
}

TEST_F(MainFormTest, ANewProjectFromTheMenuIsLoadedAndTheOldOneGoesToRecent) {
    Open();
    dialogs->projectAnswer = App::KVNProject{};
    dialogs->projectAnswer->process_parms.auto_process = true;
    GuiTest::WhenModal([](QWidget* prompt) {
        QTest::keyClicks(Child<QLineEdit>(prompt, "Edit1"), "  North Sea  ");
        QTest::mouseClick(Child<QPushButton>(prompt, "OkButton"), Qt::LeftButton);
    });
    Find<QAction>("NewProjectItem")->trigger();
    EXPECT_EQ(PanelText("MainStatusBar", 0), "Project: North Sea");
    EXPECT_TRUE(Find<QCheckBox>("AutoProcessNewFiles")->isChecked());
    EXPECT_TRUE(form->findChild<Gui::IntervalTimer*>("AutoProcessTimer")->IsRunning());
    EXPECT_EQ(Captions(Find<QMenu>("RecentMenu")), std::vector<std::string>{"default"});
    Close();
    App::IniSettings settings(SettingsFile(), true);
    EXPECT_EQ(settings.ReadString("APPLICATION", "current_project", ""), "North Sea");
    EXPECT_EQ(settings.ReadStringList("APPLICATION", "recent_projects"),
              (std::vector<std::string>{"North Sea", "default"}));
}

// A name that cannot be taken (one in use, one holding "/") is refused with the reason, and the prompt comes
// back with what was typed in it, for both New and Save As; Cancel then leaves everything as it was.
TEST_F(MainFormTest, ARefusedProjectNameIsAskedForAgainWithWhatWasTyped) {
    Open();
    const struct {
        const char* item;
        const char* typed;
        const char* refusal;
    } cases[] = {
        {"NewProjectItem", "default",
         "A project called \"default\" already exists, please choose a different name."},
        {"SaveProjectAsItem", "North/Sea", "A project name cannot contain \"/\" or \"\\\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        boxes.shown.clear();
        std::string askedAgain;
        GuiTest::WhenModal([&](QWidget* prompt) {
            QTest::keyClicks(Child<QLineEdit>(prompt, "Edit1"), c.typed);
            GuiTest::WhenModal([&](QWidget* again) {
                askedAgain = Child<QLineEdit>(again, "Edit1")->text().toStdString();
                QTest::mouseClick(Child<QPushButton>(again, "CancelButton"), Qt::LeftButton);
            });
            QTest::mouseClick(Child<QPushButton>(prompt, "OkButton"), Qt::LeftButton);
        });
        Find<QAction>(c.item)->trigger();
        EXPECT_EQ(askedAgain, c.typed);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.refusal);
        EXPECT_EQ(C().ListProjects(), std::vector<std::string>{"default"});
        EXPECT_EQ(PanelText("MainStatusBar", 0), "Project: default");
    }
}

// The program's own dialogs behind the menus: the project dialog writes the project, the options dialog the
// settings, and the About box closes with its button. (Update checks are off here: they would go out to the
// maker's server.)
TEST_F(MainFormTest, TheProgramsOwnDialogsOpenFromTheMenus) {
    TestSupport::WriteFile(SettingsFile(), "[APPLICATION]\nupdate_check_frequency=4\n");
    Open(false);
    GuiTest::WhenModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Edit Project - default");
        auto* folder = Child<QLineEdit>(dialog, "ProjectFolder");
        folder->clear();
        QTest::keyClicks(folder, QString::fromStdString(SurveyRoot()));
        Child<QCheckBox>(dialog, "OtherRunUpload")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    });
    Find<QAction>("EditProjectItem")->trigger();
    App::IniSettings project(AppFile("Project/default.kvnproj"), true);
    EXPECT_EQ(project.ReadString("MAIN", "project_root_dir", ""), SurveyRoot());
    EXPECT_TRUE(project.ReadBool("PROCESS", "other_run_upload", false));

    GuiTest::WhenModal([](QWidget* dialog) {
        auto* frequency = Child<QComboBox>(dialog, "UpdateCheckFrequencySelection");
        frequency->setCurrentIndex(frequency->findText("Weekly"));
        QTest::mouseClick(Child<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    });
    Find<QAction>("OptionsItem")->trigger();
    EXPECT_EQ(App::IniSettings(SettingsFile(), true).ReadInteger("APPLICATION", "update_check_frequency", -1),
              2);

    std::string about;
    GuiTest::WhenModal([&](QWidget* dialog) {
        about = dialog->windowTitle().toStdString();
        QTest::mouseClick(Child<QPushButton>(dialog, "OKButton"), Qt::LeftButton);
    });
    for (QAction* item : Find<QMenu>("HelpMenu")->actions()) {
        if (GuiTest::MenuCaption(item) == "About")
            item->trigger();
    }
    EXPECT_EQ(about, "Brell - Korvane - 1.11");
    EXPECT_TRUE(boxes.shown.empty());
}

// Clear History asks first, saying what follows; No changes nothing, and Yes (from the button or the list's
// Remove All) keeps the rows marked Do not upload, so their files stay excluded.
TEST_F(MainFormTest, ClearHistoryAsksAndKeepsTheFilesMarkedDoNotUpload) {
    Open();
    C().GetApplicationData().project.project_root_dir = SurveyRoot();
    std::vector<std::string> paths;
    for (const char* name : {"P1/done.p190", "P1/failed.p190", "P1/excluded.p190", "P1/waiting.p190"}) {
        paths.push_back(SurveyRoot() + "/" + name);
        TestSupport::WriteFile(paths.back(), name);
    }
    C().AddChosenFiles(paths);
    const auto mark = [&] {
        TestSupport::Shell(AppFile("main_db.db"),
                           "update upload_file set upload_status = 2 where path like '%done%';"
                           "update upload_file set upload_status = 3 where path like '%failed%';"
                           "update upload_file set upload_status = 4 where path like '%excluded%';");
        form->UpdateFileCounts();
    };
    const auto rows = [&] {
        return TestSupport::Shell(AppFile("main_db.db"),
                                  "select replace(path, '" + SurveyRoot() +
                                      "/P1/', '') || '|' || upload_status from upload_file "
                                      "order by path;");
    };
    mark();
    const std::string all = "done.p190|2\nexcluded.p190|4\nfailed.p190|3\nwaiting.p190|0\n";
    ASSERT_EQ(rows(), all);
    boxes.Answer(Gui::IDNO);
    QTest::mouseClick(Find<QPushButton>("ClearHistoryButton"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].buttons, Gui::MB_YESNO);
    EXPECT_NE(boxes.shown[0].text.find("will be uploaded again"), std::string::npos) << boxes.shown[0].text;
    EXPECT_NE(boxes.shown[0].text.find("\"Do not upload\" stay excluded"), std::string::npos);
    EXPECT_EQ(rows(), all);

    const std::string kept = "excluded.p190|4\nwaiting.p190|0\n";
    boxes.Answer(Gui::IDYES);
    QTest::mouseClick(Find<QPushButton>("ClearHistoryButton"), Qt::LeftButton);
    EXPECT_EQ(rows(), kept);
    EXPECT_EQ(PanelText("MainStatusBar", 1), "1 file processed");

    C().AddChosenFiles({paths[0], paths[1]});
    mark();
    boxes.Answer(Gui::IDYES);
    Find<QAction>("RemoveAllHistoryItem")->trigger();
    EXPECT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(rows(), kept);
}

// A P1, P2 or SPS file goes to its type's folder under its own name, so one chosen outside the project folder
// (a line file on a USB stick) is queued; an Other file has no name on the server outside it and is refused
// at once, with a message that names the folder and says why.
TEST_F(MainFormTest, SelectFilesQueuesSurveyFilesFromAnywhereButRefusesOtherFilesOutsideTheProject) {
    Open();
    C().GetApplicationData().project.project_root_dir = SurveyRoot();
    const std::string inside = SurveyRoot() + "/Other/notes.txt";
    const std::string outside = dir.File("elsewhere/notes.txt");
    const std::string line = dir.File("elsewhere/line9.p190");
    TestSupport::WriteFile(inside, "inside");
    fs::create_directories(dir.File("elsewhere"));
    TestSupport::WriteFile(outside, "outside");
    TestSupport::WriteFile(line, "a line file");
    picker.Answer({inside, outside, line});
    QTest::mouseClick(Find<QPushButton>("SelectFilesButton"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "This file lies outside the project folder " + SurveyRoot() +
                  " and will not be queued: a file that is not a P1, P2 or SPS file is sent under its path "
                  "inside the project folder, so it must lie there.\n\n" +
                  outside);
    EXPECT_EQ(boxes.shown[0].kind, Gui::MessageKind::Warning);
    EXPECT_EQ(TestSupport::Shell(AppFile("main_db.db"),
                                 "select path, upload_file_type from upload_file order by path;"),
              line + "|2\n" + inside + "|4\n");
    EXPECT_EQ(Find<QTableView>("FileListUpload")->model()->rowCount(), 2);
}

// Names are shown as the log shows them: a right-to-left override would show "bidi\u202Eexe.txt" as
// "biditxt.exe", a line feed would cut the cell and an escape shows as a box. Letters of every script stay.
TEST_F(MainFormTest, NamesWithControlCharactersAreShownEscaped) {
    Open();
    C().GetApplicationData().project.project_root_dir = SurveyRoot();
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"bidi\u202Eexe.txt", "bidi\\u202Eexe.txt"},
        {"two\nlines.txt", "two\\nlines.txt"},
        {"esc\x1b[31m.txt", "esc\\x1B[31m.txt"},
        {"Ñandú_測線_линия.txt", "Ñandú_測線_линия.txt"},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(SurveyRoot() + "/Other/" + c.name);
        TestSupport::WriteFile(paths.back(), "named\n");
    }
    C().AddChosenFiles(paths);
    form->UpdateFileCounts();
    const auto* pending = Find<QTableView>("FileListUpload");
    ASSERT_EQ(pending->model()->rowCount(), 4);
    std::vector<std::string> cells;
    std::vector<std::string> hints;
    for (int row = 0; row < 4; ++row) {
        cells.push_back(Cell(pending, row, 0));
        hints.push_back(Cell(pending, row, 0, Qt::ToolTipRole));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_NE(std::find(cells.begin(), cells.end(), c.shown), cells.end());
        EXPECT_NE(std::find(hints.begin(), hints.end(), SurveyRoot() + "/Other/" + c.shown), hints.end());
    }

    ASSERT_TRUE(C().SaveProjectAs("bidi\u202Eexe"));
    EXPECT_EQ(PanelText("MainStatusBar", 0), "Project: bidi\\u202Eexe");
    ASSERT_FALSE(C().SaveProjectAs("bidi\u202Eexe"));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text,
              "A project called \"bidi\\u202Eexe\" already exists, please choose a different name.");
}

// On an 800x600 screen a long run-stop reason takes at most three lines of the status bar: the reason cut
// short with an ellipsis, then what the files wait for; the tooltip holds it whole, and the lists keep their
// rows.
TEST_F(MainFormTest, ALongRunStopReasonLeavesTheListsTheirRows) {
    Open();
    const QSize frame = form->frameGeometry().size() - form->size();
    form->resize(QSize(800, 600) - frame);
    const auto* history = Find<QTableView>("FileListHistory");
    const auto* pending = Find<QTableView>("FileListUpload");
    const auto rows = [](const QTableView* list) {
        return list->viewport()->height() / list->verticalHeader()->defaultSectionSize();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->height() == 600 - frame.height(); }, 5'000));
    SettleLayout();
    const int historyRows = rows(history);
    const int pendingRows = rows(pending);

    const std::string reason =
        "Unable to reach the server: Unable to open SFTP connection to survey-archive.example.com port 22: "
        "the connection timed out after 30 seconds; no route to the host on any of its 4 addresses, the last "
        "tried being 2001:db8:4f2a:1c00:0:0:0:17, and the server's name was looked up again in vain";
    form->OnRunStatus(reason, false);
    auto* panel = Find<QStatusBar>("MainStatusBar")->findChild<Gui::LineLimitedLabel*>("Panel2");
    ASSERT_NE(panel, nullptr);
    // The layout follows when the event loop runs.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panel->height() >= 3 * panel->fontMetrics().lineSpacing(); }, 5'000));
    const std::string whole =
        "Processing stopped: " + reason + "\nThe files wait for the next run (Process Files).";
    EXPECT_EQ(panel->toolTip().toStdString(), whole);
    EXPECT_EQ(panel->text().toStdString(), whole);
    const QStringList shown = panel->ShownLines();
    ASSERT_EQ(shown.size(), 3) << shown.join('|').toStdString();
    EXPECT_TRUE(shown[0].startsWith("Processing stopped: Unable to reach the server"))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QChar(0x2026))) << shown[1].toStdString();
    EXPECT_EQ(shown[2], "The files wait for the next run (Process Files).");
    for (QString line : shown) {
        line.remove(QChar(0x2026));
        EXPECT_NE(whole.find(line.toStdString()), std::string::npos) << line.toStdString();
    }
    for (const QString& line : shown)
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(line), panel->contentsRect().width())
            << line.toStdString();
    EXPECT_LE(panel->height(), 3 * panel->fontMetrics().lineSpacing() + 8);
    EXPECT_GE(rows(history), historyRows - 2);
    EXPECT_GE(rows(history), 5);
    EXPECT_GE(rows(pending), pendingRows - 1);
    GuiTest::Screenshot(form.get(), "main-window-800x600-run-stopped");

    form->OnRunStatus("", false);
    EXPECT_TRUE(panel->ShownLines().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(history) == historyRows; }, 5'000)) << rows(history);
}

// Project, Open and Project, Delete list the names shown escaped, and take the project chosen by its place,
// so a name with a bidirectional override is opened and deleted under its own name. Delete leaves out the
// open project, which cannot be deleted, and says so when no other is left.
TEST_F(MainFormTest, TheProjectListsShowNamesEscapedAndDeleteLeavesOutTheOpenProject) {
    Open();
    const std::string bidi = "bidi\u202Eexe";
    ASSERT_TRUE(C().SaveProjectAs(bidi));
    ASSERT_TRUE(C().SaveProjectAs("north"));
    // Chooses `choice` (as shown) in the list prompt that `item` opens, and returns what the list held.
    const auto choose = [&](const char* item, const std::string& choice, const std::string& screenshot) {
        std::vector<std::string> items;
        GuiTest::WhenModal([&](QWidget* dialog) {
            auto* combo = Child<QComboBox>(dialog, "ComboBox");
            for (int i = 0; i < combo->count(); ++i)
                items.push_back(combo->itemText(i).toStdString());
            combo->setCurrentIndex(combo->findText(QString::fromStdString(choice)));
            combo->showPopup();
            QApplication::processEvents();
            GuiTest::ScreenScreenshot(screenshot);
            combo->hidePopup();
            QTest::mouseClick(Child<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
        });
        Find<QAction>(item)->trigger();
        return items;
    };

    EXPECT_EQ(choose("OpenProjectItem", "bidi\\u202Eexe", "project-open-list"),
              (std::vector<std::string>{"bidi\\u202Eexe", "default", "north"}));
    EXPECT_EQ(C().GetProject().name, bidi);
    EXPECT_EQ(PanelText("MainStatusBar", 0), "Project: bidi\\u202Eexe");

    boxes.Answer(Gui::IDYES);
    EXPECT_EQ(choose("DeleteProjectItem", "north", "project-delete-list"),
              (std::vector<std::string>{"default", "north"}));
    EXPECT_FALSE(fs::exists(AppFile("Project/north.kvnproj")));
    EXPECT_TRUE(fs::exists(AppFile("Project/" + bidi + ".kvnproj")));

    ASSERT_TRUE(C().OpenProject("default"));
    boxes.Answer(Gui::IDYES);
    EXPECT_EQ(choose("DeleteProjectItem", "bidi\\u202Eexe", "project-delete-list-escaped"),
              (std::vector<std::string>{"bidi\\u202Eexe"}));
    EXPECT_FALSE(fs::exists(AppFile("Project/" + bidi + ".kvnproj")));
    const auto recent = Find<QMenu>("RecentMenu")->actions();
    EXPECT_TRUE(std::none_of(recent.begin(), recent.end(), [](const QAction* action) {
        return action->text().contains(QChar(0x202E)) || action->text().contains("north");
    }));

    const std::size_t asked = boxes.shown.size();
    Find<QAction>("DeleteProjectItem")->trigger();
    ASSERT_EQ(boxes.shown.size(), asked + 1);
    EXPECT_EQ(boxes.shown.back().text, "There is no project to delete other than the open one.");
    EXPECT_EQ(boxes.shown.back().kind, Gui::MessageKind::Information);
    EXPECT_TRUE(fs::exists(AppFile("Project/default.kvnproj")));
}

TEST_F(MainFormTest, ThePlacementIsWrittenAtExit) {
    Open();
    form->resize(900, 600);
    Close();
    const std::string text = TestSupport::ReadFile(SettingsFile());
    for (const char* key : {"Main_Top=", "Main_Left=", "Main_Height=", "Main_Width=900", "Main_State=0",
                            "Main_Visible=", "Main_SplitterPos="})
        EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
}

class MainFormRunTest : public MainFormTest, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        server = TestSupport::FindTestServer(GetParam());
        if (!server)
            GTEST_SKIP() << "No " << GetParam() << " test server; start one with scripts/test-servers.sh";
        tag = "form-" + std::to_string(getpid());
        MainFormTest::SetUp();
    }
    void TearDown() override {
        MainFormTest::TearDown();
        std::error_code ignored;
        for (const std::string& remote : remotes) {
            for (const char* suffix : {"", ".cs.txt", ".~uploading", ".~uploading.cs.txt"})
                fs::remove(server->LocalPath(remote + std::string(suffix)), ignored);
        }
    }
    // A survey file named with the test's tag; remembers where it lands on the server.
    std::string Survey(const std::string& folder, const std::string& stem, const std::string& extension) {
        const std::string name = stem + "_" + tag + "_" + GetParam() + extension;
        remotes.push_back(folder == "Other" ? "/Other/" + name : folder + "/" + name);
        return SurveyRoot() + "/" + folder + "/" + name;
    }

    // Asks the question `ask` raises while a run goes, and lets the run end while it is up: the real box,
    // which must then close by itself, or a scripted one, answered `lateAnswer` once the run has ended. True
    // when the real box stayed up until the test had to close it.
    bool AskWhileTheRunEnds(bool realBox, int lateAnswer, const std::function<void()>& ask) {
        bool closedByTest = false;
        Gui::MessageBoxPresenter* scripted = nullptr;
        // Only if the box failed to go: a failing test must not hang.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                closedByTest = true;
                box->reject();
            }
        });
        if (realBox) {
            scripted = Gui::SetMessageBoxPresenter(nullptr);
            guard.start(60'000);
        } else {
            boxes.whileShown = [&] { ASSERT_TRUE(WaitForIdle()); };
            boxes.Answer(lateAnswer);
        }
        ask();
        if (realBox)
            Gui::SetMessageBoxPresenter(scripted);
        boxes.whileShown = nullptr;
        return closedByTest;
    }

    std::string InstallProgram(const std::string& file);

    std::optional<TestSupport::TestServer> server;
    std::string tag;
    std::vector<std::string> remotes;
};

// The whole road through the window: files chosen, Process Files, the processing look while they are sent,
// and the history afterwards; the server holds every file with its checksum file.
TEST_P(MainFormRunTest, ProcessFilesSendsTheChosenFilesAndTheListsFollow) {
    Open();
    UseServer(*server);
    QTest::mouseClick(Find<QCheckBox>("AutoProcessNewFiles"), Qt::LeftButton);
    const std::string notes = Survey("Other", "notes", ".txt");
    TestSupport::WriteFile(notes, "observer's notes\n");
    const std::string p1 = Survey("P1", "line", ".p190");
    TestSupport::WriteNoiseFile(p1, 96 << 20);
    fs::last_write_time(p1, fs::last_write_time(notes) + std::chrono::minutes(1));
    picker.Answer({p1, notes});
    QTest::mouseClick(Find<QPushButton>("SelectFilesButton"), Qt::LeftButton);
    EXPECT_EQ(Find<QTableView>("FileListUpload")->model()->rowCount(), 2);

    QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
    EXPECT_FALSE(Find<QPushButton>("ProcessFilesButton")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("StopButton")->isEnabled());
    EXPECT_FALSE(Find<QAction>("DecimateFileItem")->isEnabled());
    // The project the run books its files in cannot be replaced or edited meanwhile.
    const char* projectItems[] = {"NewProjectItem", "OpenProjectItem", "EditProjectItem", "SaveProjectAsItem",
                                  "DeleteProjectItem"};
    for (const char* item : projectItems)
        EXPECT_FALSE(Find<QAction>(item)->isEnabled()) << item;
    EXPECT_FALSE(Find<QMenu>("RecentMenu")->menuAction()->isEnabled());
    EXPECT_TRUE(Find<QProgressBar>("ProgressBar")->isVisible());
    EXPECT_TRUE(Find<QStatusBar>("ProgressStatusBar")->isVisible());
    // The picture of the window during a run: the second file being sent, the first in the history.
    if (QTest::qWaitFor(
            [&] {
                const int percent = Find<QProgressBar>("ProgressBar")->value();
                return PanelText("ProgressStatusBar", 0).starts_with("Uploading file: line") && percent > 5 &&
                       percent < 95;
            },
            30'000))
        GuiTest::Screenshot(form.get(), "main-window-run-" + GetParam());
    ASSERT_TRUE(WaitForIdle());

    EXPECT_TRUE(Find<QPushButton>("ProcessFilesButton")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("StopButton")->isEnabled());
    for (const char* item : projectItems)
        EXPECT_TRUE(Find<QAction>(item)->isEnabled()) << item;
    EXPECT_TRUE(Find<QMenu>("RecentMenu")->menuAction()->isEnabled());
    EXPECT_EQ(PanelText("MainStatusBar", 1), "2 files processed");
    const auto* history = Find<QTableView>("FileListHistory");
    ASSERT_EQ(history->model()->rowCount(), 2);
    EXPECT_EQ(Cell(history, 0, 2), "Processed");
    EXPECT_EQ(Cell(history, 1, 2), "Processed");
    EXPECT_EQ(Find<QTableView>("FileListUpload")->model()->rowCount(), 0);
    EXPECT_EQ(Sha256Sum(server->LocalPath(remotes[0]).string()), Sha256Sum(notes));
    const std::string copy = server->LocalPath(remotes[1]).string();
    EXPECT_EQ(Sha256Sum(copy), Sha256Sum(p1));
    EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), Sha256Sum(p1) + "\n");
    EXPECT_TRUE(boxes.shown.empty());
}

constexpr char StopQuestion[] =
    "All file processing will be stopped, do you wish to terminate the current processing as well?";
constexpr char AutoProcessGoesOn[] = "Auto-processing is on: the next auto-process pass starts the "
                                     "processing again unless it is switched off.";

// Stop asks whether the current file is cancelled too, in a box titled as a question (not "Information"); Yes
// cancels it and it goes back to Pending. With auto-processing on, the question and the end of the run's log
// say that the next pass starts the processing again, which it does. Closing the box without an answer (Esc,
// the close box) stops nothing.
TEST_P(MainFormRunTest, StopAsksAndYesCancelsTheCurrentFile) {
    Open();
    UseServer(*server);
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    const struct {
        const char* what;
        bool autoProcess;
        int answer;
    } cases[] = {
        {"auto_off", false, Gui::IDYES},
        {"auto_on", true, Gui::IDYES},
        {"no_answer", false, Gui::IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C().GetApplicationData().project.process_parms.auto_process = c.autoProcess;
        const std::string big = Survey("Other", std::string("stopped_") + c.what, ".bin");
        TestSupport::WriteNoiseFile(big, 64 << 20);
        C().AddChosenFiles({big});
        fs::remove(AppFile("_kvn_log.txt"));
        QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
        boxes.shown.clear();
        boxes.Answer(c.answer);
        QTest::mouseClick(Find<QPushButton>("StopButton"), Qt::LeftButton);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  StopQuestion + (c.autoProcess ? "\n\n" + std::string(AutoProcessGoesOn) : std::string()));
        EXPECT_EQ(boxes.shown[0].buttons, Gui::MB_YESNO);
        EXPECT_NE(boxes.shown[0].kind, Gui::MessageKind::Information);
        ASSERT_TRUE(WaitForIdle());
        const auto* pending = Find<QTableView>("FileListUpload");
        if (c.answer == Gui::IDCANCEL) {
            EXPECT_FALSE(Logged("Stopping file processing"));
            EXPECT_TRUE(Logged("File processing complete"));
            EXPECT_EQ(pending->model()->rowCount(), 0);
            EXPECT_EQ(Sha256Sum(server->LocalPath(remotes.back()).string()), Sha256Sum(big));
            continue;
        }
        EXPECT_TRUE(Logged("Cancelling current upload"));
        EXPECT_TRUE(Logged("File processing stopped"));
        EXPECT_EQ(Logged(AutoProcessGoesOn), c.autoProcess);
        ASSERT_EQ(pending->model()->rowCount(), 1);
        EXPECT_EQ(Cell(pending, 0, 2), "Pending");
        EXPECT_FALSE(fs::exists(server->LocalPath(remotes.back())));
        EXPECT_FALSE(fs::exists(server->LocalPath(remotes.back() + ".~uploading")));
        if (!c.autoProcess) {
            C().ClearPending();
            continue;
        }
        emit timer->timeout(); // the next pass
        EXPECT_TRUE(C().IsProcessing());
        ASSERT_TRUE(WaitForIdle());
        EXPECT_EQ(Sha256Sum(server->LocalPath(remotes.back()).string()), Sha256Sum(big));
    }
}

// The run ends while the Stop question is up: the question stays until the user answers it (the real box
// does not close by itself, nor does a scripted one get an answer it was not given), no tick of the timer
// starts a run behind it, and the answer, Yes here, stops nothing: the file is booked as the run booked it.
TEST_P(MainFormRunTest, TheStopQuestionWaitsForItsAnswerWhenTheRunEndsWhileItIsUp) {
    Open();
    UseServer(*server);
    C().GetApplicationData().project.process_parms.auto_process = true;
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    for (const bool realBox : {true, false}) {
        SCOPED_TRACE(realBox ? "real box" : "scripted box");
        const std::string file = Survey("Other", realBox ? "asked1" : "asked2", ".bin");
        const std::string later = Survey("Other", realBox ? "later1" : "later2", ".txt");
        TestSupport::WriteNoiseFile(file, 64 << 20);
        C().AddChosenFiles({file});
        QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
        ASSERT_TRUE(C().IsProcessing());
        bool stayedUp = false;
        // Inside the question: the run ends, a file waits, and the timer ticks.
        const auto whileAsked = [&] {
            ASSERT_TRUE(WaitForIdle());
            TestSupport::WriteFile(later, "later\n");
            C().AddChosenFiles({later});
            emit timer->timeout();
            EXPECT_FALSE(C().IsProcessing());
        };
        Gui::MessageBoxPresenter* scripted = nullptr;
        if (realBox) {
            scripted = Gui::SetMessageBoxPresenter(nullptr);
            GuiTest::WhenModal([&](QWidget* box) {
                whileAsked();
                stayedUp = box->isVisible();
                GuiTest::Screenshot(box, "stop-question-after-the-run");
                QTest::mouseClick(Child<QPushButton>(box, "YesButton"), Qt::LeftButton);
            });
        } else {
            boxes.whileShown = [&] {
                whileAsked();
                stayedUp = true;
            };
            boxes.Answer(Gui::IDYES);
        }
        QTest::mouseClick(Find<QPushButton>("StopButton"), Qt::LeftButton);
        if (realBox)
            Gui::SetMessageBoxPresenter(scripted);
        boxes.whileShown = nullptr;
        EXPECT_TRUE(stayedUp);
        EXPECT_FALSE(C().IsProcessing());
        EXPECT_FALSE(Find<QPushButton>("StopButton")->isEnabled());
        EXPECT_FALSE(Logged("Stopping file processing"));
        EXPECT_EQ(TestSupport::Shell(AppFile("main_db.db"),
                                     "select upload_status from upload_file where path = '" + file + "';"),
                  "2\n");
        // The file that waited goes with the next pass.
        emit timer->timeout();
        ASSERT_TRUE(WaitForIdle());
        C().ClearHistory();
    }
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// File, Exit during a run asks; when the run ends by itself while the question is up, there is nothing left
// to stop: the real box closes by itself, and a late answer (No here) is not waited on: the window closes as
// the user asked, and the file is booked as the run booked it.
TEST_P(MainFormRunTest, TheExitQuestionGoesWhenTheRunEndsWhileItIsUp) {
    for (const bool realBox : {true, false}) {
        SCOPED_TRACE(realBox ? "real box" : "late answer");
        Open();
        UseServer(*server);
        const std::string file = Survey("Other", realBox ? "exit1" : "exit2", ".bin");
        TestSupport::WriteNoiseFile(file, 64 << 20);
        C().AddChosenFiles({file});
        QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
        ASSERT_TRUE(C().IsProcessing());
        const std::size_t asked = boxes.shown.size();
        const bool closedByTest =
            AskWhileTheRunEnds(realBox, Gui::IDNO, [&] { Find<QAction>("ExitItem")->trigger(); });
        EXPECT_FALSE(closedByTest);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10'000));
        EXPECT_FALSE(C().IsProcessing());
        EXPECT_FALSE(Logged("Stopping file processing"));
        EXPECT_EQ(boxes.shown.size(), asked + (realBox ? 0 : 1));
        Close();
        EXPECT_EQ(TestSupport::Shell(AppFile("main_db.db"),
                                     "select upload_status from upload_file where path = '" + file + "';"),
                  "2\n");
    }
}

// A stopped server: the run started by hand ends at once; the main status bar says why and that the files
// wait, the queued row's hint gives its error text, and one box tells the user. A tick of the timer that
// meets the same server raises no box. Once the server is back, the run gets through and the text goes.
TEST_P(MainFormRunTest, ARunAStoppedServerEndsSaysWhyUntilARunGetsThrough) {
    Open();
    UseServer(*server);
    const std::string file = Survey("Other", "held", ".txt");
    TestSupport::WriteFile(file, "held up\n");
    C().AddChosenFiles({file});
    App::FTPConnectionDetails& details = C().GetApplicationData().project.ftp_connection.details;
    const int port = details.port;
    details.port = TestSupport::ClosedPort();
    QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle());
    const std::string said = PanelText("MainStatusBar", 2);
    const std::string reason =
        "Processing stopped: Unable to reach the server: Unable to open " + GetParam() + " connection";
    EXPECT_TRUE(said.starts_with(reason)) << said;
    EXPECT_TRUE(said.ends_with("\nThe files wait for the next run (Process Files).")) << said;
    EXPECT_EQ(Find<QStatusBar>("MainStatusBar")->findChild<QLabel*>("Panel2")->toolTip().toStdString(), said);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.shown.size() == 1; }, 5'000));
    EXPECT_EQ(boxes.shown[0].text, said);
    const auto* pending = Find<QTableView>("FileListUpload");
    ASSERT_EQ(pending->model()->rowCount(), 1);
    EXPECT_EQ(Cell(pending, 0, 2), "Pending");
    const std::string hint = Cell(pending, 0, 0, Qt::ToolTipRole);
    EXPECT_TRUE(hint.starts_with(file + "\nUnable to reach the server")) << hint;
    GuiTest::Screenshot(form.get(), "main-window-server-stopped-" + GetParam());

    // At the window's first size (which the 800x600 offscreen screen would cut) the reason is read whole: the
    // panel wraps it and is as high as its lines.
    form->resize(1019, 641);
    QApplication::processEvents();
    auto* panel = Find<QStatusBar>("MainStatusBar")->findChild<QLabel*>("Panel2");
    EXPECT_TRUE(panel->wordWrap());
    EXPECT_GE(panel->height(), panel->heightForWidth(panel->width()));
    EXPECT_GE(panel->height(), 2 * panel->fontMetrics().lineSpacing());

    // Ticking Auto-process keeps the text true; the timer's run says the same, with no box.
    QTest::mouseClick(Find<QCheckBox>("AutoProcessNewFiles"), Qt::LeftButton);
    EXPECT_TRUE(PanelText("MainStatusBar", 2).ends_with("\nThe files wait for the next auto-process pass."));
    emit form->findChild<Gui::IntervalTimer*>("AutoProcessTimer")->timeout();
    ASSERT_TRUE(WaitForIdle());
    QTest::qWait(100);
    EXPECT_TRUE(PanelText("MainStatusBar", 2).starts_with(reason));
    EXPECT_TRUE(PanelText("MainStatusBar", 2).ends_with("\nThe files wait for the next auto-process pass."));
    EXPECT_EQ(boxes.shown.size(), 1u);
    QTest::mouseClick(Find<QCheckBox>("AutoProcessNewFiles"), Qt::LeftButton);
    EXPECT_TRUE(
        PanelText("MainStatusBar", 2).ends_with("\nThe files wait for the next run (Process Files)."));

    details.port = port;
    QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(PanelText("MainStatusBar", 2), "");
    EXPECT_EQ(pending->model()->rowCount(), 0);
    EXPECT_EQ(Sha256Sum(server->LocalPath(remotes[0]).string()), Sha256Sum(file));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// After a run that an unreachable server stopped, the next run, by Process Files or by the timer's pass,
// sends without the stopped run's text: at every step of the bar while it sends, "Uploading file: ..." stands
// alone, and at its end the window reads as after any run that got through.
TEST_P(MainFormRunTest, ANewRunSendsWithoutTheStoppedRunsText) {
    Open();
    UseServer(*server);
    App::FTPConnectionDetails& details = C().GetApplicationData().project.ftp_connection.details;
    const int port = details.port;
    auto* autoProcess = Find<QCheckBox>("AutoProcessNewFiles");
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    const auto* bar = Find<QProgressBar>("ProgressBar");
    const auto* history = Find<QTableView>("FileListHistory");
    for (const bool byTimer : {false, true}) {
        SCOPED_TRACE(byTimer ? "the timer's pass" : "Process Files");
        if (autoProcess->isChecked() != byTimer)
            QTest::mouseClick(autoProcess, Qt::LeftButton);
        const auto run = [&] {
            if (byTimer)
                emit timer->timeout();
            else
                QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
            return WaitForIdle();
        };
        const std::string file = Survey("Other", byTimer ? "resent2" : "resent1", ".bin");
        TestSupport::WriteNoiseFile(file, 64 << 20);
        C().AddChosenFiles({file});
        details.port = TestSupport::ClosedPort();
        const std::size_t boxesBefore = boxes.shown.size();
        ASSERT_TRUE(run());
        ASSERT_TRUE(
            PanelText("MainStatusBar", 2).starts_with("Processing stopped: Unable to reach the server"))
            << PanelText("MainStatusBar", 2);
        // Process Files tells the user in a box once the run has ended.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return boxes.shown.size() == boxesBefore + (byTimer ? 0 : 1); }, 5'000));

        details.port = port;
        struct Step {
            int percent;
            std::string progress; // the progress bar's text, set just after the bar
            std::string stopped;
        };
        std::vector<Step> steps;
        const auto watch = QObject::connect(bar, &QProgressBar::valueChanged, [&](int percent) {
            steps.push_back({percent, PanelText("ProgressStatusBar", 0), PanelText("MainStatusBar", 2)});
        });
        ASSERT_TRUE(run());
        QObject::disconnect(watch);
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const Step& step) {
            return step.percent > 0 && step.percent < 100 &&
                   step.progress == "Uploading file: " + fs::path(file).filename().string();
        }));
        const auto stopShown =
            std::find_if(steps.begin(), steps.end(), [](const Step& step) { return !step.stopped.empty(); });
        EXPECT_TRUE(stopShown == steps.end())
            << "at " << stopShown->percent << "% \"" << stopShown->progress << "\": " << stopShown->stopped;
        EXPECT_EQ(PanelText("MainStatusBar", 2), "");
        EXPECT_EQ(Find<QStatusBar>("MainStatusBar")->findChild<QLabel*>("Panel2")->toolTip().toStdString(),
                  "");
        EXPECT_EQ(PanelText("ProgressStatusBar", 0), "");
        EXPECT_EQ(PanelText("MainStatusBar", 1), Utils::FormatCount(byTimer ? 2 : 1, "file") + " processed");
        EXPECT_EQ(Cell(history, history->model()->rowCount() - 1, 2), "Processed");
        EXPECT_EQ(Sha256Sum(server->LocalPath(remotes.back()).string()), Sha256Sum(file));
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
}

// Whether the list's last row lies wholly inside its visible area.
bool LastRowShown(const QTableView* list) {
    const QRect cell = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
    return cell.isValid() && list->viewport()->rect().contains(cell);
}

// A history longer than the list at 800x600, the pointer resting on it (as an operator's does while reading a
// hint): the newest row is in view after every booking of a run, after the run's end (when the progress bar
// goes), and after a run the stopped server ended and a run once it was back.
TEST_P(MainFormRunTest, TheNewestHistoryRowStaysInViewThroughRunsAndAStoppedServer) {
    Open();
    UseServer(*server);
    const QSize frame = form->frameGeometry().size() - form->size();
    form->resize(QSize(800, 600) - frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->height() == 600 - frame.height(); }, 5'000));
    std::string older = "begin;\n";
    for (int i = 10; i < 50; ++i)
        older += "insert into upload_file select null, id, '/old/f" + std::to_string(i) +
                 ".txt', 5, 5, '2020-01-01 00:00:" + std::to_string(i) +
                 ".000', '2020-01-02 00:00:00.000', 4, 2, '', 0 from upload_project;\n";
    ASSERT_EQ(TestSupport::Shell(AppFile("main_db.db"), older + "commit;\n"), "");
    form->UpdateFileCounts();
    auto* history = Find<QTableView>("FileListHistory");
    ASSERT_EQ(history->model()->rowCount(), 40);
    QCursor::setPos(history->viewport()->mapToGlobal(history->viewport()->rect().center()));
    std::vector<int> hiddenAt; // row counts after which the newest row was out of view
    QObject::connect(history->model(), &QAbstractItemModel::modelReset, history, [&] {
        QTimer::singleShot(0, history, [&] {
            if (!LastRowShown(history))
                hiddenAt.push_back(history->model()->rowCount());
        });
    });
    const auto run = [&](const std::vector<std::string>& files) {
        C().AddChosenFiles(files);
        QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
        return WaitForIdle();
    };
    std::vector<std::string> files;
    for (const char* stem : {"first", "second", "third"}) {
        files.push_back(Survey("Other", stem, ".bin"));
        TestSupport::WriteNoiseFile(files.back(), 4 << 20);
    }
    ASSERT_TRUE(run(files));
    ASSERT_EQ(history->model()->rowCount(), 43);
    EXPECT_TRUE(QTest::qWaitFor([&] { return LastRowShown(history); }, 5'000));

    App::FTPConnectionDetails& details = C().GetApplicationData().project.ftp_connection.details;
    const int port = details.port;
    details.port = TestSupport::ClosedPort();
    files.clear();
    for (const char* stem : {"fourth", "fifth"}) {
        files.push_back(Survey("Other", stem, ".txt"));
        TestSupport::WriteFile(files.back(), std::string(stem) + "\n");
    }
    ASSERT_TRUE(run(files));
    ASSERT_EQ(history->model()->rowCount(), 43);
    details.port = port;
    QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(history->model()->rowCount(), 45);
    EXPECT_TRUE(QTest::qWaitFor([&] { return LastRowShown(history); }, 5'000));
    EXPECT_EQ(Cell(history, 44, 0), fs::path(files[1]).filename().string());
    EXPECT_TRUE(hiddenAt.empty()) << hiddenAt.front();
    GuiTest::Screenshot(form.get(), "main-window-800x600-newest-row-" + GetParam());
}

// Closing during a run asks; No keeps the window and the run, Yes stops the run, waits for it, then closes.
TEST_P(MainFormRunTest, ClosingDuringARunAsksStopsWaitsAndThenCloses) {
    Open();
    UseServer(*server);
    const std::string big = Survey("Other", "closing", ".bin");
    TestSupport::WriteNoiseFile(big, 128 << 20);
    C().AddChosenFiles({big});
    QTest::mouseClick(Find<QPushButton>("ProcessFilesButton"), Qt::LeftButton);
    ASSERT_TRUE(C().IsProcessing());

    boxes.Answer(Gui::IDNO);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(C().IsProcessing());

    boxes.Answer(Gui::IDYES);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(
        boxes.shown[1].text.starts_with("Files are being processed. Do you wish to stop the processing"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 90'000));
    EXPECT_FALSE(C().IsProcessing());
    EXPECT_TRUE(Logged("Cancelling current upload"));
    EXPECT_FALSE(fs::exists(server->LocalPath(remotes[0])));
    EXPECT_FALSE(fs::exists(server->LocalPath(remotes[0] + ".~uploading")));
    Close();
    EXPECT_EQ(TestSupport::Shell(AppFile("main_db.db"), "select upload_status from upload_file;"), "0\n");
    EXPECT_EQ(boxes.shown.size(), 2u);
}

// The program itself beside the window's files, on the project "Survey" with auto-processing every second and
// `file` queued; it reads the settings file named after it and asks nobody about updates.
std::string MainFormRunTest::InstallProgram(const std::string& file) {
    Open();
    UseServer(*server);
    Domain::UploadProcessParms& parms = C().GetApplicationData().project.process_parms;
    parms.auto_process = true;
    parms.auto_process_time_secs = 1;
    EXPECT_TRUE(C().SaveProjectAs("Survey"));
    C().AddChosenFiles({file});
    Close();
    const std::string program = AppFile("korvane");
    fs::copy_file(KORVANE_PROGRAM, program);
    fs::copy_file(SettingsFile(), AppFile("korvane.ini"));
    App::IniSettings(AppFile("korvane.ini")).WriteInteger("APPLICATION", "update_check_frequency", 4);
    return program;
}

// A crash or a power cut (SIGKILL of the program itself, started beside its files) while a file is being
// sent: the log ends where the program was killed, with no word of a close; the next start comes back on the
// project that was open, with its auto-processing on, puts the file back in the queue at once, and the
// timer's pass sends it whole.
TEST_P(MainFormRunTest, AfterAKillTheNextStartComesBackOnTheProjectAndSendsTheInterruptedFile) {
    const std::string big = Survey("Other", "powercut", ".bin");
    TestSupport::WriteNoiseFile(big, 256 << 20);
    const std::string program = InstallProgram(big);
    {
        SpawnedProgram killed(program, {"QT_QPA_PLATFORM=offscreen"});
        const fs::path sending = server->LocalPath(remotes[0] + ".~uploading");
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(sending) || !killed.Running(); }, 90'000));
        ASSERT_TRUE(killed.Running()) << "the program ended by itself";
        killed.Kill();
    }
    EXPECT_EQ(TestSupport::Shell(AppFile("main_db.db"), "select upload_status from upload_file;"), "1\n");
    const std::vector<std::string> killedLog = LastStartsLog();
    ASSERT_FALSE(killedLog.empty());
    EXPECT_EQ(killedLog.front(), "Korvane started.");
    EXPECT_EQ(std::count(killedLog.begin(), killedLog.end(), "Korvane closed."), 0);

    Open();
    EXPECT_EQ(PanelText("MainStatusBar", 0), "Project: Survey");
    EXPECT_TRUE(Find<QCheckBox>("AutoProcessNewFiles")->isChecked());
    auto* timer = form->findChild<Gui::IntervalTimer*>("AutoProcessTimer");
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(TestSupport::Shell(AppFile("main_db.db"), "select upload_status from upload_file;"), "0\n");
    emit timer->timeout();
    ASSERT_TRUE(QTest::qWaitFor([&] { return C().IsProcessing(); }, 10'000));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(TestSupport::Shell(AppFile("main_db.db"), "select upload_status from upload_file;"), "2\n");
    EXPECT_EQ(Sha256Sum(server->LocalPath(remotes[0]).string()), Sha256Sum(big));
    Close();
    EXPECT_EQ(LastStartsLog().back(), "Korvane closed.");
}

// SIGTERM, SIGINT or SIGHUP while a file is being sent closes the program as its window's close does, without
// a question: the log names the signal, the file is cancelled and queued again with nothing left on the
// server under its temporary name, the program ends normally, and the log's last line says it closed.
// Started under nohup, it keeps SIGHUP ignored (as the kernel tells) and stays running after one: the SIGTERM
// sent after it is the one that closes it.
TEST_P(MainFormRunTest, ASignalClosesTheProgramAsItsWindowDoesAndTheLogSaysWhichOne) {
    const std::string big = Survey("Other", "signalled", ".bin");
    TestSupport::WriteNoiseFile(big, 256 << 20);
    const std::string program = InstallProgram(big);
    const fs::path sending = server->LocalPath(remotes[0] + ".~uploading");
    const struct {
        const char* launcher;
        int ignored; // sent first, 0 for none
        int signal;
        const char* name;
    } cases[] = {
        {"", 0, SIGTERM, "SIGTERM"},
        {"", 0, SIGINT, "SIGINT"},
        {"", 0, SIGHUP, "SIGHUP"},
        {"nohup", SIGHUP, SIGTERM, "SIGTERM"},
    };
    for (const auto& [launcher, ignored, signal, name] : cases) {
        SCOPED_TRACE(std::string(launcher) + " " + name);
        SpawnedProgram signalled(program, {"QT_QPA_PLATFORM=offscreen"}, launcher);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(sending) || !signalled.Running(); }, 90'000));
        ASSERT_TRUE(signalled.Running()) << "the program ended by itself";
        if (ignored != 0) {
            EXPECT_TRUE(signalled.Ignores(ignored));
            signalled.Signal(ignored);
        }
        signalled.Signal(signal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !signalled.Running(); }, 90'000));
        EXPECT_TRUE(signalled.ExitedCleanly());
        const std::vector<std::string> log = LastStartsLog();
        const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line); };
        const auto told = at(std::string("Signal ") + name + " received, Korvane is closing.");
        EXPECT_NE(told, log.end());
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) { return line.starts_with("Signal "); }),
                  1);
        EXPECT_LT(told, at("File processing was stopped, the file is queued again:"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Korvane closed.");
        EXPECT_EQ(TestSupport::Shell(AppFile("main_db.db"), "select upload_status from upload_file;"), "0\n");
        EXPECT_FALSE(fs::exists(sending));
        EXPECT_FALSE(fs::exists(server->LocalPath(remotes[0])));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, MainFormRunTest, testing::Values("FTP", "SFTP"),
                         [](const auto& info) { return info.param; });

} // namespace
