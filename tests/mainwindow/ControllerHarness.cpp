#include "tests/mainwindow/ControllerHarness.h"

#include "app/Dispatcher.h"
#include "tests/support/LogRecorder.h"

#include <algorithm>
#include <filesystem>

namespace MainWindowTest {

namespace fs = std::filesystem;

bool RecordingView::ShownBetween(const std::string& prefix) const {
    return std::any_of(progress.begin(), progress.end(), [&](const Progress& shown) {
        return shown.text.starts_with(prefix) && shown.percent > 0 && shown.percent < 100;
    });
}

bool ScriptedDialogs::NewProject(const std::string& name, App::KVNProject& project) {
    shown.push_back("New Project - " + name);
    if (!projectAnswer)
        return false;
    project = *projectAnswer;
    project.name = name;
    return true;
}

bool ScriptedDialogs::EditProject(App::KVNProject& project) {
    shown.push_back("Edit Project - " + project.name);
    if (!projectAnswer)
        return false;
    const std::string name = project.name;
    project = *projectAnswer;
    project.name = name;
    return true;
}

bool ScriptedDialogs::EditOptions(App::ApplicationSettings& settings) {
    shown.push_back("Options");
    if (!optionsAnswer)
        return false;
    settings = *optionsAnswer;
    return true;
}

void ScriptedDialogs::ScheduledUpdateCheck(int&, TDateTime& lastCheck) {
    ++scheduledChecks;
    if (scheduledCheckSets)
        lastCheck = *scheduledCheckSets;
}

void ScriptedDialogs::ShowAbout(const std::string& caption, const std::string& title, int buildDate) {
    shown.push_back("About " + caption + " " + title + " " + std::to_string(buildDate));
}

Harness::Harness(bool versionCopy) {
    fs::create_directories(dir.Path() / "app");
    fs::create_directories(SurveyRoot());
    for (const char* folder : {"P1", "P2", "SPS", "Other"})
        fs::create_directories(fs::path(SurveyRoot()) / folder);
    if (!versionCopy)
        TestSupport::WriteFile(AppFile("Korvane.1.11"), "made by an earlier start");
    logger.AddStream(std::make_unique<TestSupport::LogRecorder>(logLines));
    logger.SetDebugEnabled(true);
}

Harness::~Harness() {
    Close();
}

void Harness::Start() {
    Gui::MainFormController::Setup setup;
    setup.applicationFolder = (dir.Path() / "app").string();
    setup.settingsFile = SettingsFile();
    controller = std::make_unique<Gui::MainFormController>(&view, &logger, &dialogs, setup);
    controller->Initialise();
}

void Harness::Close() {
    controller.reset();
}

std::string Harness::AppFile(const std::string& name) const {
    return (dir.Path() / "app" / name).string();
}

std::string Harness::SurveyRoot() const {
    return (dir.Path() / "survey").string();
}

std::string Harness::WriteSurveyFile(const std::string& relative, const std::string& content) {
    const fs::path path = fs::path(SurveyRoot()) / relative;
    fs::create_directories(path.parent_path());
    TestSupport::WriteFile(path.string(), content);
    return path.string();
}

void Harness::UseServer(const TestSupport::TestServer& server,
                        const std::function<void(Domain::UploadProcessParms&)>& switches) {
    App::KVNProject& project = controller->GetApplicationData().project;
    project.project_root_dir = SurveyRoot();
    project.ftp_connection.name = server.protocol;
    project.ftp_connection.details = TestSupport::ConnectionDetails(server);
    Domain::UploadProcessParms parms;
    parms.p1_run_upload = false;
    switches(parms);
    project.process_parms = parms;
    controller->SaveCurrentProject();
}

bool Harness::WaitForIdle(std::chrono::seconds timeout) {
    return App::WaitUntil([this] { return !controller->IsProcessing() && !controller->IsToolRunning(); },
                          timeout);
}

bool Harness::Logged(const std::string& line) const {
    return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
}

bool Harness::LoggedInOrder(const std::vector<std::string>& lines) const {
    return std::search(logLines.begin(), logLines.end(), lines.begin(), lines.end()) != logLines.end();
}

std::vector<std::string> Harness::BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.shown)
        texts.push_back(box.text);
    return texts;
}

Domain::UploadFile RowOf(Gui::MainFormController& controller, const std::string& path) {
    for (auto rows : {controller.GetNotProcessedFiles(), controller.GetProcessedFiles()}) {
        for (const Domain::UploadFile& row : rows) {
            if (row.path == path)
                return row;
        }
    }
    return {};
}

} // namespace MainWindowTest
