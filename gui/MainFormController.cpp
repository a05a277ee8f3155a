/*
 * Sits between the main form and the domain objects: it owns the application data, the project
 * manager, the file manager, the main process and the auto-processor, and reports back through the
 * view and the dialogs. The constructor loads the settings, builds the process objects and opens
 * the log, and Initialise then checks for updates and opens the current project. Project commands
 * refuse to run while processing goes on, and each of them ends in LoadProject. LoadProject
 * records the project as current, selects it in the database and queues again the rows an
 * interrupted run left. Database failures are always logged, and a box is shown only when none is
 * already up and the program is not closing.
 */
#include "gui/MainFormController.h"

#include "app/IniSettings.h"
#include "app/Logger.h"
#include "app/ThreadedProcessThread.h"
#include "db/SQLiteException.h"
#include "gui/DesktopOpening.h"
#include "gui/MainFormDialogs.h"
#include "gui/MainFormView.h"
#include "gui/MessageBoxes.h"
#include "gui/ProjectNameCheck.h"
#include "gui/SystemUtils.h"
#include "utils/ApplicationUtils.h"
#include "utils/ControlChars.h"
#include "utils/Exception.h"
#include "utils/InstanceLock.h"
#include "utils/PathUtils.h"
#include "utils/StringUtils.h"
#include "utils/VersionInfoUtils.h"

namespace Gui {

namespace {

// Starts every database failure message, so that the box and the log line say what kind of failure
// it was.
constexpr char DatabaseFailedPrefix[] = "DB Access Failed:\n\n";
// Used both as the Guard text and as the report text in PutBackInterruptedFiles, so either failure
// reads the same.
constexpr char UpdateFilesText[] = "Unable to update files.";
constexpr char ProjectBusyText[] =
    "Files are being processed: please stop the processing before changing the project.";

// Names in boxes and log lines are shown escaped, as everywhere the program shows a name.
std::string Quoted(const std::string& name) {
    // For example, a name Alpha becomes "Alpha" with its quotes, and any control characters in it
    // are escaped.
    return "\"" + Utils::EscapeControlChars(name) + "\"";
}

std::string FolderOr(const std::string& folder) {
    // An empty folder in the setup means the program's own folder.
    return folder.empty() ? Utils::GetApplicationFolderPath() : folder;
}

} // namespace

// ProgramFilePlaces() reads applicationFolder, appData and projectManager, so this works only
// while those members are declared before programFiles.
MainFormController::MainFormController(MainFormView* formView, Logger* formLogger,
                                       MainFormDialogs* formDialogs, Setup setup)
    : view(formView), logger(formLogger), dialogs(formDialogs),
      applicationFolder(FolderOr(setup.applicationFolder)), appData(setup.settingsFile),
      projectManager(Utils::CombinePath(applicationFolder, "Project")), programFiles(ProgramFilePlaces()) {
    std::string error;
    // A failure throws, so no controller is made and the caller gets the error text that
    // KeepVersionCopy filled in.
    if (!Utils::KeepVersionCopy(Utils::CombinePath(applicationFolder, Utils::GetProductName()),
                                Utils::GetProductVersion(), error))
        throw App::Exception(error);
    // The settings are loaded before the process objects are built, because both of them take
    // pointers into appData.
    appData.LoadSettings();
    mainProcess = std::make_unique<Domain::MainProcess>(&appData, logger, this);
    // It keeps pointers to appData.project and fileManager; LoadProject assigns to appData.project
    // in place, so this pointer stays valid across project changes.
    autoProcessor = std::make_unique<Domain::AutoProcessor>(&appData.project, &fileManager, logger);
    logger->AddFileStream(GetLogFilePath(), false);
    Info(Utils::GetProductName() + " started.");
    Info("Logging to: " + GetLogFilePath());
    projectManager.CloseToOtherUsers(logger);
    Info("");
}

MainFormController::~MainFormController() {
    // Set before stopping, so that a database failure raised during shutdown is logged without a
    // box.
    closing = true;
    StopAndWait();
    // Before Initialise no project was opened: the one in the settings stays the one to open next.
    if (initialised)
        appData.settings.current_project = appData.project.name;
    appData.SaveSettings();
    // The process objects are released here, while appData and fileManager, which they point into,
    // still exist, and before the closing line is logged.
    autoProcessor.reset();
    mainProcess.reset();
    Info(Utils::GetProductName() + " closed.");
}

std::string MainFormController::GetDatabasePath() const {
    // ProgramFilePlaces adds the -wal, -shm and -journal files that sit beside this path.
    return Utils::CombinePath(applicationFolder, "main_db.db");
}

std::string MainFormController::GetLogFilePath() const {
    return Utils::CombinePath(applicationFolder, "_kvn_log.txt");
}

// The executable by what runs and by its name beside the other files (an update may have replaced it), its
// versioned copy, the settings file where it is read and where it may lie beside the executable, and the
// database with its side files.
Utils::ProgramFilePlaces MainFormController::ProgramFilePlaces() const {
    const std::string settings = appData.GetSettingsPath();
    const std::string database = GetDatabasePath();
    // The first entry is the Linux path of the running executable. An empty settings path falls
    // back to the IniSettings default.
    return {.files = {"/proc/self/exe", Utils::CombinePath(applicationFolder, Utils::GetApplicationName()),
                      Utils::CombinePath(applicationFolder,
                                         Utils::GetProductName() + "." + Utils::GetProductVersion()),
                      settings.empty() ? App::IniSettings::DefaultPath() : settings,
                      Utils::CombinePath(applicationFolder, App::IniSettings::DefaultFileName()), database,
                      database + "-wal", database + "-shm", database + "-journal", GetLogFilePath(),
                      Utils::CombinePath(applicationFolder, Utils::InstanceLock::FileName)},
            .folders = {projectManager.GetProjectsFolder()},
            .updateDownloads = {{Utils::GetDownloadsFolder(), Utils::GetProductName()}}};
}

void MainFormController::Initialise() {
    CheckForUpdates();
    OpenCurrentProject(appData.settings.current_project);
    // Set last, so the destructor keeps the settings' current project when Initialise has not
    // finished.
    initialised = true;
}

// Options and updates

void MainFormController::ShowOptions() {
    // A copy is edited, so that cancelling the dialog leaves the stored options untouched.
    App::ApplicationSettings settings = appData.settings.app_settings;
    if (!dialogs->EditOptions(settings))
        return;
    appData.settings.app_settings = settings;
    appData.SaveSettings();
}

void MainFormController::CheckForUpdates() {
    App::KVNSettings& settings = appData.settings;
    // The check is given the frequency and the last check time, and the settings are saved
    // whatever it did.
    dialogs->ScheduledUpdateCheck(settings.app_settings.updateCheckFrequency, settings.last_update_check);
    appData.SaveSettings();
}

void MainFormController::CheckForUpdatesNow() {
    dialogs->ManualUpdateCheck();
    // The manual check is stamped as well, since the scheduled check is given this same time.
    appData.settings.last_update_check = TDateTime::Now();
    appData.SaveSettings();
}

void MainFormController::ShowAbout() {
    dialogs->ShowAbout(Utils::GetApplicationCaption(""), Utils::GetProductName(), BuildDate);
}

// Projects

bool MainFormController::NewProject(const std::string& name) {
    // Each refusal shows its own box, so the caller only needs the false result.
    if (RefuseProjectChange() || RefuseProjectName(name))
        return false;
    LogProjectAction(name, "Creating new project");
    App::KVNProject project;
    if (!dialogs->NewProject(name, project)) {
        Info("Project creation cancelled.");
        return false;
    }
    if (!projectManager.CreateProject(project)) {
        ReportProjectError(project.name, "Unable to create project");
        return false;
    }
    // From here on, project.name is used as the dialog filled it, not the name that was passed in.
    LogProjectAction(project.name, "Created new project");
    LoadProject(project);
    return true;
}

bool MainFormController::OpenProject(const std::string& name) {
    if (RefuseProjectChange())
        return false;
    // Tested first, so that a missing project gets its own message instead of a read error.
    if (!projectManager.ProjectExists(name)) {
        WarningBox("There is no project called " + Quoted(name) + ".");
        return false;
    }
    LogProjectAction(name, "Opening project");
    App::KVNProject project;
    if (!projectManager.OpenProject(name, project)) {
        ReportProjectError(name, "Unable to read project");
        return false;
    }
    LoadProject(project);
    return true;
}

void MainFormController::EditProject() {
    if (RefuseProjectChange())
        return;
    LogProjectAction(appData.project.name, "Editing project");
    // A copy is edited, so that cancelling leaves the current project as it was.
    App::KVNProject edited = appData.project;
    if (!dialogs->EditProject(edited)) {
        Info("Project edit cancelled.");
        return;
    }
    appData.project = edited;
    if (!projectManager.SaveProject(appData.project)) {
        ReportProjectError(appData.project.name, "Unable to edit project");
        return;
    }
    LogProjectAction(appData.project.name, "Project edit complete");
    // Loaded again under the same name, so the last run's stop reason stays. The database
    // selection and the put-back then run with the edited settings.
    LoadProject(appData.project);
    SaveProject();
}

bool MainFormController::SaveProjectAs(const std::string& name) {
    if (RefuseProjectChange() || RefuseProjectName(name))
        return false;
    LogProjectAction(name, "Saving project as");
    // The copy differs only by name. Loading it counts as another project, so the run status is
    // cleared.
    App::KVNProject copy = appData.project;
    copy.name = name;
    if (!projectManager.CreateProject(copy)) {
        ReportProjectError(name, "Unable to create project");
        return false;
    }
    LoadProject(copy);
    return true;
}

bool MainFormController::DeleteProject(const std::string& name) {
    // Compared as stored, without escaping.
    if (name == appData.project.name) {
        WarningBox("Cannot delete the current project, please load another project first.");
        return false;
    }
    if (!projectManager.ProjectExists(name)) {
        WarningBox("There is no project called " + Quoted(name) + ".");
        return false;
    }
    // Only Yes goes on; No or closing the box leaves the project in place.
    if (WarningBox("Do you want to delete the project " + Quoted(name) +
                       "?\n\nIts project file is removed; what it has sent stays on the server.",
                   MB_YESNO) != IDYES)
        return false;
    LogProjectAction(name, "Deleting project");
    if (!projectManager.DeleteProject(name)) {
        ReportProjectError(name, "Unable to delete project");
        return false;
    }
    LogProjectAction(name, "Project deleted");
    return true;
}

std::vector<std::string> MainFormController::ListProjects() const {
    return projectManager.ListProjects();
}

void MainFormController::OpenProjectFolder() {
    OpenFolderOrTell(appData.project.project_root_dir);
}

void MainFormController::LoadProject(App::KVNProject project) {
    // Why the last run stopped stays while the same project is edited: only the next run, or another
    // project, takes it away.
    const bool otherProject = project.name != appData.project.name;
    appData.project = std::move(project);
    // At once, not only at a clean exit: after a crash or a power cut the program starts on this project,
    // with its auto-processing, and puts back what the killed run left.
    appData.settings.current_project = appData.project.name;
    // A failure is only logged as a warning, and the load goes on.
    if (!appData.SaveCurrentProjectName())
        Warn("Unable to write the settings file: " + (appData.GetSettingsPath().empty()
                                                          ? App::IniSettings::DefaultPath()
                                                          : appData.GetSettingsPath()));
    bool selected = false;
    // selected stays false when the selection fails or throws. In that case no rows are put back,
    // because the project's rows were never reached.
    Guard("Unable to update project.", [this, &selected] {
        selected = fileManager.SetProject(GetDatabasePath(), appData.project.name);
        if (!selected)
            ReportDatabaseError("Unable to update project.");
    });
    if (selected)
        PutBackInterruptedFiles();
    if (otherProject)
        view->OnRunStatus("", false);
    // The view is told only after appData holds the new project, since it reads its settings from
    // there.
    view->OnProjectLoaded();
    LogProjectAction(appData.project.name, "Loaded project");
    LogProjectSettings();
}

void MainFormController::OpenCurrentProject(const std::string& name) {
    App::KVNProject project;
    // An empty or unknown name goes straight to the default project; one that exists but cannot be
    // read shows a box first.
    if (!name.empty() && projectManager.ProjectExists(name)) {
        if (projectManager.OpenProject(name, project)) {
            LoadProject(project);
            return;
        }
        WarningBox("Unable to read project " + Quoted(name) + ", default project will be loaded.");
    }
    // Cleared, because a failed read may have filled part of it.
    project = App::KVNProject{};
    if (projectManager.ProjectExists(DefaultProjectName)) {
        projectManager.OpenProject(DefaultProjectName, project);
    } else {
        project.name = DefaultProjectName;
        projectManager.CreateProject(project);
    }
    // Set after both branches, so the loaded project always carries the default name.
    project.name = DefaultProjectName;
    LoadProject(project);
}

bool MainFormController::SaveProject() {
    return projectManager.SaveProject(appData.project);
}

// A program that was killed during a run left its file Processing. Projects change only while no run
// goes, so no row of the project being loaded is worked on now.
void MainFormController::PutBackInterruptedFiles() {
    Guard(UpdateFilesText, [this] {
        std::vector<Domain::UploadFile> rows = fileManager.GetNotProcessedFiles();
        // A non-empty error means the read failed, and nothing is changed.
        if (!fileManager.GetLastError().empty())
            return;
        std::erase_if(rows, [](const Domain::UploadFile& row) {
            // Only the rows still marked Processing are kept; every other row keeps its status.
            return row.upload_status != Domain::ToInt(Domain::UploadStatus::Processing);
        });
        if (rows.empty())
            return;
        Info("Files left in processing by an interrupted run are queued again:");
        for (Domain::UploadFile& row : rows) {
            Info(Utils::EscapeControlChars(row.DisplayPath()), 4);
            row.upload_status = Domain::ToInt(Domain::UploadStatus::Pending);
        }
        // All the rows are written in one call.
        if (!fileManager.UpdateFilesTogether(rows))
            ReportDatabaseError(UpdateFilesText);
    });
}

// The run books its files in the current project, and reads the project's switches and folders live.
bool MainFormController::RefuseProjectChange() {
    // Only a run blocks a project change; a running tool does not.
    if (!IsProcessing())
        return false;
    WarningBox(ProjectBusyText);
    return true;
}

bool MainFormController::CheckNewProjectName(const std::string& name) {
    // The inverse of RefuseProjectName. The form asks again for as long as this is false.
    return !RefuseProjectName(name);
}

bool MainFormController::RefuseProjectName(const std::string& name) {
    // An existing name is refused with its own box before the general name rules are checked.
    if (projectManager.ProjectExists(name)) {
        WarningBox("A project called " + Quoted(name) + " already exists, please choose a different name.");
        return true;
    }
    return !CheckProjectName(name);
}

void MainFormController::LogProjectAction(const std::string& name, const std::string& verb) {
    Info(verb + ": " + Quoted(name) + ".");
}

void MainFormController::ReportProjectError(const std::string& name, const std::string& verb) {
    // The same text goes to the box and to the log.
    const std::string text = verb + ": " + Quoted(name) + ".";
    WarningBox(text);
    Info(text);
}

void MainFormController::LogProjectSettings() {
    const Domain::UploadProcessParms& parms = appData.project.process_parms;
    constexpr int Indent = 4;
    Info("Project settings:");
    Info("");
    // The label padded to the width of the settings column, then the value.
    const auto line = [this](const std::string& label, const std::string& value, int width = 30) {
        Info(Utils::PadString(label, width, false) + value, Indent);
    };
    line("Project folder:", appData.project.project_root_dir);
    line("Delete intermediate files:", Utils::OnOff(parms.delete_intermediate));
    line("Upload P2:", Utils::OnOff(parms.p2_run_upload));
    line("Zip P2:", Utils::OnOff(parms.p2_run_zip));
    line("Upload P2 line list:", Utils::OnOff(parms.p2_run_line_list_upload));
    // The path is logged only when the line list upload is on, just as the retry count needs
    // retries on.
    if (parms.p2_run_line_list_upload)
        line("P2 line list file path:", parms.p2_line_list_file_path, 31);
    line("Upload P1:", Utils::OnOff(parms.p1_run_upload));
    line("Zip P1:", Utils::OnOff(parms.p1_run_zip));
    line("P1 data compression:", Utils::OnOff(parms.p1_run_decimate));
    line("Upload SPS:", Utils::OnOff(parms.sps_run_upload));
    line("Zip SPS:", Utils::OnOff(parms.sps_run_zip));
    line("Upload other files:", Utils::OnOff(parms.other_run_upload));
    line("Retry failed uploads:", Utils::OnOff(parms.retry_failed_uploads));
    if (parms.retry_failed_uploads)
        line("Num retries:", std::to_string(parms.num_upload_failures_allowed));
    Info("");
}

void MainFormController::LogCloseSignal(const std::string& signal) {
    Info("");
    Info("Signal " + signal + " received, " + Utils::GetProductName() + " is closing.");
}

// Database failures

void MainFormController::ReportDatabaseError(const std::string& text) {
    // The file manager's last error becomes the reason line.
    ReportDatabaseFailure(text, fileManager.GetLastError());
}

// A box already up (a timer tick inside it, or a second failure of the same command) gets a log line only.
void MainFormController::ReportDatabaseFailure(const std::string& text, const std::string& reason,
                                               bool showBox) {
    // For example, the text "Unable to update project." with the reason "database is locked" gives
    // the prefix, a blank line, the text, a blank line and the reason.
    std::string message = DatabaseFailedPrefix + text;
    if (!reason.empty())
        message += "\n\n" + reason;
    Warn(message);
    // The warning is always logged; only the box is held back.
    if (!showBox || showingDatabaseError || closing || closeRequested)
        return;
    // The flag stays set while the modal box is up, so that a failure raised meanwhile does not
    // stack a second box.
    showingDatabaseError = true;
    WarningBox(message);
    showingDatabaseError = false;
}

// The lists read rows each time they are drawn: a failure is shown once until the reads work again.
void MainFormController::ReportReadFailure(const std::string& reason, bool showBox) {
    // An empty reason means the read worked, so the next failure will be shown again.
    if (reason.empty()) {
        lastReadFailure.clear();
        return;
    }
    // A repeat of the same reason is dropped entirely, log line included.
    if (reason == lastReadFailure)
        return;
    lastReadFailure = reason;
    ReportDatabaseFailure("Unable to read files.", reason, showBox);
}

bool MainFormController::Guard(const std::string& failure, const std::function<void()>& work) {
    // Returns true when the work ran through. Only SQLite exceptions are caught and reported;
    // anything else passes to the caller.
    try {
        work();
        return true;
    } catch (const DB::SQLiteException& e) {
        ReportDatabaseFailure(failure, e.what());
    }
    return false;
}

void MainFormController::GuardRead(const std::function<void()>& work, bool showBox) {
    try {
        work();
        // The file manager can fail without throwing, so its last error is checked as well; when
        // it is empty, this clears the remembered failure.
        ReportReadFailure(fileManager.GetLastError(), showBox);
    } catch (const DB::SQLiteException& e) {
        ReportReadFailure(e.what(), showBox);
    }
}

// Logging

void MainFormController::Info(const std::string& text, int indent) {
    logger->Info(text, indent);
}

void MainFormController::Warn(const std::string& text) {
    // Warnings are always logged without indent.
    logger->Warn(text, 0);
}

} // namespace Gui
