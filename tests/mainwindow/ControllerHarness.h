#pragma once

#include "app/Logger.h"
#include "gui/MainFormController.h"
#include "gui/MainFormDialogs.h"
#include "gui/MainFormView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The main window's controller as the window drives it, with a recording view, dialogs answered by the test,
// message boxes answered by a script, and a fresh application folder of its own.
namespace MainWindowTest {

class RecordingView : public Gui::MainFormView {
public:
    struct Progress {
        std::string text;
        int percent = 0;
    };

    void OnProjectLoaded() override { ++projectsLoaded; }
    void OnProcessingStarted() override { ++started; }
    void OnProcessingFinished() override { ++finished; }
    void OnFilesChanged() override { ++filesChanged; }
    void OnProgress(const std::string& text, int percent) override { progress.push_back({text, percent}); }
    void OnProgressComplete() override { ++progressCleared; }
    void OnRunStatus(const std::string& text, bool tellUser) override {
        runStatus = text;
        runStatusTold = tellUser;
    }

    // A progress text that starts with the prefix was shown with a percent strictly between 0 and 100.
    bool ShownBetween(const std::string& prefix) const;

    int projectsLoaded = 0;
    int started = 0;
    int finished = 0;
    int filesChanged = 0;
    int progressCleared = 0;
    std::string runStatus;
    bool runStatusTold = false;
    std::vector<Progress> progress;
};

// Every dialog answers as the test set it up, and records that it was shown.
class ScriptedDialogs : public Gui::MainFormDialogs {
public:
    bool NewProject(const std::string& name, App::KVNProject& project) override;
    bool EditProject(App::KVNProject& project) override;
    bool EditOptions(App::ApplicationSettings& settings) override;
    void ScheduledUpdateCheck(int& frequency, TDateTime& lastCheck) override;
    void ManualUpdateCheck() override { ++manualChecks; }
    void ShowAbout(const std::string& caption, const std::string& title, int buildDate) override;

    // What the project dialog hands back on OK (its name is the one asked for); nothing means Cancel.
    std::optional<App::KVNProject> projectAnswer;
    std::optional<App::ApplicationSettings> optionsAnswer;
    std::optional<TDateTime> scheduledCheckSets;
    int scheduledChecks = 0;
    int manualChecks = 0;
    std::vector<std::string> shown;
};

class Harness {
public:
    // With versionCopy false the versioned copy is taken as made already (copying the test program for every
    // test would only cost time); one test makes it.
    explicit Harness(bool versionCopy = false);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Makes the controller (construction and the start-up step).
    void Start();
    // Destroys the controller as the window does when it closes.
    void Close();
    Gui::MainFormController& C() { return *controller; }

    std::string AppFile(const std::string& name) const;
    std::string SettingsFile() const { return AppFile("Korvane.ini"); }
    // A project folder with P1, P2, SPS and Other, outside the application folder.
    std::string SurveyRoot() const;
    // Writes the file below the survey root with its folders; returns the full path.
    std::string WriteSurveyFile(const std::string& relative, const std::string& content);

    // Makes the current project upload to the server, with the switches the function sets.
    void UseServer(const TestSupport::TestServer& server,
                   const std::function<void(Domain::UploadProcessParms&)>& switches);
    // Serves the workers' hand-overs until the run and any tool have ended.
    bool WaitForIdle(std::chrono::seconds timeout = std::chrono::seconds(90));

    const std::vector<std::string>& Log() const { return logLines; }
    bool Logged(const std::string& line) const;
    bool LoggedInOrder(const std::vector<std::string>& lines) const;
    // The texts of the boxes shown so far.
    std::vector<std::string> BoxTexts() const;

    RecordingView view;
    ScriptedDialogs dialogs;
    GuiTest::ScriptedMessageBoxes boxes;

private:
    TestSupport::TempDir dir;
    std::vector<std::string> logLines;
    Logger logger{true};
    std::unique_ptr<Gui::MainFormController> controller;
};

// The row of the current project with the path; the default record when there is none.
Domain::UploadFile RowOf(Gui::MainFormController& controller, const std::string& path);

} // namespace MainWindowTest
