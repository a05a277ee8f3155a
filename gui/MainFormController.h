#pragma once

#include "app/ThreadedProcessDefinitions.h"
#include "engine/ApplicationData.h"
#include "engine/AutoProcessor.h"
#include "engine/KVNProjectManager.h"
#include "engine/MainProcess.h"
#include "engine/MainProcessObserver.h"
#include "engine/UploadFileManager.h"
#include "utils/ProgramFiles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Logger;

namespace App {
class ThreadedProcessThread;
}

namespace Gui {

class MainFormDialogs;
class MainFormView;

// The plain object behind the main window: it owns the application data and every engine object, keeps the
// current project, and carries out what the window's menus, buttons and timers ask for. It reports to the
// window through MainFormView and opens dialogs through MainFormDialogs; message boxes go through the
// program's message-box functions. GUI thread only.
//
// Every entry point that reaches the database catches its failures and reports them through
// ReportDatabaseError, so no database exception leaves the controller. The project cannot be replaced or
// edited while a run is going (the run books its files in the current project). A tool (decimate,
// undecimate, checksum file) runs on a worker thread of its own; a run and a tool never run together.
class MainFormController final : public Domain::MainProcessObserver, public App::ThreadedProcessClient {
public:
    struct Setup {
        // Where the projects folder, the database, the log file and the versioned copy live; empty: the
        // executable's folder.
        std::string applicationFolder;
        // Empty: the program's default settings file.
        std::string settingsFile;
    };

    static constexpr char DefaultProjectName[] = "default";
    static constexpr int BuildDate = 46240;

    // Keeps the versioned copy of the executable, reads the settings, makes the engine objects and adds the
    // log file to the logger. Throws App::Exception when the versioned copy cannot be made. None of the
    // pointers is owned; the logger must outlive the controller.
    MainFormController(MainFormView* view, Logger* logger, MainFormDialogs* dialogs, Setup setup = {});
    // Stores the current project's name (once Initialise has opened one) and writes the settings file. A run
    // or tool still going is cancelled and waited for first; no report reaches the view after this. The log's
    // last line says that the program closed, so that a close tells itself from a crash or a kill, which
    // leave none.
    ~MainFormController();
    MainFormController(const MainFormController&) = delete;
    MainFormController& operator=(const MainFormController&) = delete;

    // Start-up, once the window shows: starts the scheduled update check, which runs on in the background,
    // then opens the current project.
    void Initialise();
    std::string GetDatabasePath() const;
    std::string GetLogFilePath() const;
    App::ApplicationData& GetApplicationData() { return appData; }
    const App::KVNProject& GetProject() const { return appData.project; }

    // Options, updates, About.
    void ShowOptions();
    void CheckForUpdates();
    void CheckForUpdatesNow();
    void ShowAbout();

    // Projects. The bool results say whether the project was made, opened or deleted.
    bool NewProject(const std::string& name);
    bool OpenProject(const std::string& name);
    void EditProject();
    bool SaveProjectAs(const std::string& name);
    // Asks first, naming the project.
    bool DeleteProject(const std::string& name);
    // False, with a warning saying why, for a name a new project cannot have (taken, empty, "/", ...).
    bool CheckNewProjectName(const std::string& name);
    std::vector<std::string> ListProjects() const;
    void OpenProjectFolder();
    void LoadProject(App::KVNProject project);
    void OpenCurrentProject(const std::string& name);
    bool SaveProject();
    bool SaveCurrentProject() { return SaveProject(); }

    // "DB Access Failed:\n\n" + text (and why, when the database said), logged as a warning and shown in a
    // warning box.
    void ReportDatabaseError(const std::string& text);
    void LogProjectAction(const std::string& name, const std::string& verb);
    void ReportProjectError(const std::string& name, const std::string& verb);
    void LogProjectSettings();
    // The program was asked to close by the signal ("SIGTERM").
    void LogCloseSignal(const std::string& signal);

    // Tools. Each is refused while a run or another tool is going.
    void DecimateFile(const std::string& path) { StartTool(0, path); }
    void UndecimateFile(const std::string& path) { StartTool(1, path); }
    // mode 0 decimate, 1 undecimate.
    void StartTool(int mode, const std::string& path);
    void CreateChecksumFile(const std::string& path);
    void CancelTool();
    bool IsToolRunning() const;

    // The two lists: the queue (Pending, Processing) and the history (Processed, Failed, Do not upload).
    int CountNotProcessed();
    int CountProcessed();
    int CountFailed();
    std::vector<Domain::UploadFile> GetNotProcessedFiles();
    std::vector<Domain::UploadFile> GetProcessedFiles() override;
    // The default record (id 0) for a position outside the list.
    Domain::UploadFile GetNotProcessedAt(int position);
    Domain::UploadFile GetProcessedAt(int position);
    // Up to `count` rows from `first` on, read together.
    std::vector<Domain::UploadFile> GetNotProcessedRange(int first, int count);
    std::vector<Domain::UploadFile> GetProcessedRange(int first, int count);

    // Queues the files the user chose (path, size, modified date and type set); those already in the
    // history go back to the queue only when the user says so.
    void AddFiles(std::vector<Domain::UploadFile> files);
    // The same for paths, each made into a Pending row of its type; folders are left out, and so are files
    // of type Other outside the project folder (they have no remote name there), which a warning names.
    void AddChosenFiles(const std::vector<std::string>& paths);

    // The list commands act on the rows with the given ids (those the user selected when the command
    // started) that are still in the list; rows that have left it meanwhile are skipped. Each command
    // changes all of its rows in one transaction, or none when the database refuses.
    void RemovePending(const std::vector<std::int32_t>& ids);
    void ClearPending();
    void RemoveHistory(const std::vector<std::int32_t>& ids);
    // Rows marked Do not upload stay, so the folder passes keep leaving their files alone.
    void ClearHistory();
    void ProcessAgain(const std::vector<std::int32_t>& ids);
    void ProcessAllAgain();
    void DoNotUpload(const std::vector<std::int32_t>& ids);
    void DoNotUploadAll();

    // Runs.
    void ProcessFiles(bool interactive);
    // A run that the user stopped while auto-processing is on ends with a log line that says so
    // (AutoProcessGoesOnText): the next pass starts the processing again.
    void Stop(bool letCurrentFinish);
    static constexpr char AutoProcessGoesOnText[] = "Auto-processing is on: the next auto-process pass "
                                                    "starts the processing again unless it is switched off.";
    // The window is closing: a run is stopped as Stop(false) does and a tool is cancelled; their ends are
    // still reported to the view, but no box is shown any more.
    void StopForClose();
    bool IsProcessing() const;
    // What one tick of the auto-process timer came to: rows were pending after the folder pass (and a run
    // was started for them), or the pass found new files it watches until their size stops changing, or
    // neither (nothing new, or no pass ran: a run or a tool works, or the project folder is missing).
    enum class AutoProcessResult { NothingNew, NewFilesWatched, FilesToProcess };
    AutoProcessResult AutoProcess();
    // Why no auto-process pass can do its work now (no interval of at least a second, the project folder is
    // missing); empty when a pass can.
    std::string AutoProcessBlocker() const;
    // The most seconds the interval field takes; a project file may hold more, which works as it did.
    static constexpr int MaxAutoProcessSeconds = 86400;
    // What the interval field and the auto-processing bar say of an interval they cannot take.
    static std::string IntervalRangeText();

    // Domain::MainProcessObserver
    void ShowProgress(const std::string& text, int percent) override;
    void ReportMessage(const std::string& text) override;
    void ClearProgress() override;
    void UpdateFile(Domain::UploadFile& file) override;
    int NumFilesToProcess() override;
    Domain::UploadFile GetNextFile() override;
    bool ClaimFile(Domain::UploadFile& file, std::int32_t readStatus) override;
    void ProcessingComplete() override;

    // App::ThreadedProcessClient, for the tool thread.
    void OnStateChanged(int state) override;
    void OnProgress(App::ProcessProgress progress, App::ThreadableProcess* process) override;

private:
    enum class Tool { Decimate, Undecimate, Checksum };

    // Runs work; a database exception it throws is reported with the failure text. False when one was.
    bool Guard(const std::string& failure, const std::function<void()>& work);
    // Runs a read for the lists; a failure is reported once until the reads work again, in a box only
    // with showBox.
    void GuardRead(const std::function<void()>& work, bool showBox);
    void ReportDatabaseFailure(const std::string& text, const std::string& reason, bool showBox = true);
    void ReportReadFailure(const std::string& reason, bool showBox);

    bool RefuseProjectChange();
    void PutBackInterruptedFiles();
    bool IsInsideProject(const std::string& path) const;
    std::string OutsideProjectText(const std::vector<std::string>& paths) const;
    bool ProjectFolderExists() const;
    Utils::ProgramFilePlaces ProgramFilePlaces() const;
    bool RefuseProjectName(const std::string& name);

    void RunTool(Tool tool, std::unique_ptr<App::ThreadableProcess> process);
    void ToolEnded();
    void ReleaseEndedTool();
    void ReportToolFailure(const std::string& text);
    void ReportToolDone(App::ThreadableProcess* process);
    void StopAndWait();

    bool ReadList(bool history, std::vector<Domain::UploadFile>& rows);
    bool FindProcessed(std::vector<Domain::UploadFile>& files, std::vector<Domain::UploadFile>& fresh,
                       std::vector<Domain::UploadFile>& requeued);
    // The list's rows, or those of them with the ids, in the order of the ids.
    std::vector<Domain::UploadFile> SelectFrom(bool history, const std::vector<std::int32_t>* ids);
    static std::vector<Domain::UploadFile> Select(const std::vector<Domain::UploadFile>& rows,
                                                  const std::vector<std::int32_t>& ids);
    void SaveTogether(std::vector<Domain::UploadFile> rows, const std::string& failure);
    void DeleteTogether(const std::vector<Domain::UploadFile>& rows);
    void SetStatus(std::vector<Domain::UploadFile> rows, std::int32_t status, bool resetFailures);

    void Info(const std::string& text, int indent = 0);
    void Warn(const std::string& text);

    MainFormView* const view;
    Logger* const logger;
    MainFormDialogs* const dialogs;
    const std::string applicationFolder;
    App::ApplicationData appData;
    App::KVNProjectManager projectManager;
    // The program's own files are never queued or sent, wherever the project lies.
    Utils::ProgramFilesRegistration programFiles;
    Domain::UploadFileManager fileManager;
    std::unique_ptr<Domain::MainProcess> mainProcess;
    std::unique_ptr<Domain::AutoProcessor> autoProcessor;

    std::unique_ptr<App::ThreadedProcessThread> toolThread;
    Tool tool = Tool::Decimate;
    std::string toolInput;
    std::string toolOutput;
    bool toolEnded = false;

    bool runByHand = false;      // the current run was started with Process Files
    bool stopAsked = false;      // the current run was stopped by the user
    bool initialised = false;    // Initialise opened the project
    bool closing = false;        // being destroyed: nothing reaches the view
    bool closeRequested = false; // the window closes once what runs has ended: no boxes
    bool showingDatabaseError = false;
    std::string lastReadFailure;
};

} // namespace Gui
