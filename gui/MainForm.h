#pragma once

#include "gui/HelpMenuMediator.h"
#include "gui/LogForm.h"
#include "gui/MainFormDialogs.h"
#include "gui/MainFormView.h"
#include "gui/RecentMenuMediator.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTableView;

namespace Gui {

class AdvListViewMediator;
class AutoProcessingStatusBarMediator;
class IntervalTimer;
class MainFormController;
class MainFormDialogs;
class ProgressBarMediator;
class StatusBarMediator;
class UploadListSource;
class WinParmsMediator;

// The program's main window: the current project's queue and history, the progress of the current step,
// three status bars, the menus, the buttons and the auto-process controls with their timer. Every user
// action becomes a call of the controller, which it owns; the controller reports back through
// MainFormView. Each component carries its own object name (FileListUpload, AutoProcessTimer, ...), by
// which tests and people find it.
//
// Closing while files are processed or a tool runs asks first; on Yes the work is stopped (a file being
// sent is cancelled and its remote temporary names removed) and the window closes once it has ended.
// GUI thread only.
class TMainForm : public QMainWindow,
                  public MainFormView,
                  public RecentMenuMediator::Observer,
                  public HelpMenuMediator::Observer,
                  public LogFormObserver {
public:
    struct Setup {
        // Empty: the executable's folder and the program's default settings file.
        std::string applicationFolder;
        std::string settingsFile;
        // Null: the program's own dialogs.
        std::unique_ptr<MainFormDialogs> dialogs;
    };

    // Throws App::Exception when the controller cannot start (the versioned copy cannot be made).
    explicit TMainForm(Setup setup = {});
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    MainFormController& Controller() { return *controller; }
    TLogForm* LogWindow() const { return logForm; }

    // MainFormView
    void OnProjectLoaded() override;
    void OnProcessingStarted() override;
    void OnProcessingFinished() override;
    void OnFilesChanged() override;
    void OnProgress(const std::string& text, int percent) override;
    void OnProgressComplete() override;
    void OnRunStatus(const std::string& reason, bool tellUser) override;

    // RecentMenuMediator::Observer
    bool OnRecentProjectSelected(const std::string& name) override;
    // HelpMenuMediator::Observer
    void OnOnlineServices() override {}
    void OnAbout() override;
    void OnCheckForUpdates() override;
    // LogFormObserver
    void OnLogFormHidden() override;
    void OnVerboseLoggingChanged(bool verbose) override;

    void UpdateFileCounts();
    // The program is asked to close by a signal (its name, "SIGTERM"): logged, then the window closes as its
    // close box closes it, without a question: open dialogs end as cancelled, and a run or tool is stopped
    // and waited for first.
    void CloseOnSignal(const std::string& signal);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Construction
    void BuildControls();
    QWidget* BuildProcessingPanel();
    QWidget* BuildProcessingTopPanel();
    QWidget* BuildHistoryPanel();
    QWidget* BuildStatusBars();
    void BuildMenus();
    void BuildPopupMenus();
    void BuildMediators();
    void Connect();

    // Start-up and the auto-process controls
    void StartupTimerTimer();
    void LoadAutoProcessSettings();
    void AutoProcessSettingsChanged();
    void UpdateAutoProcessControls();
    void RunAutoProcessing();
    // Shows why no pass can run while auto-processing is on, and returns it (empty when a pass can run).
    std::string ShowAutoProcessBlocker();
    int TakenAutoProcessSeconds() const;
    void ShowIntervalCheck(bool refusedCharacter);
    // Why the last run stopped and what the files wait for; empty while no run stopped early.
    std::string RunStopText() const;
    void ShowRunStatus();
    void ShowProcessingState();
    void ShowIdleState();
    void EnableProjectCommands(bool enabled);

    // Commands
    void SelectFiles();
    bool SelectFile(const std::string& title, std::string& path);
    void ProcessFilesButtonClick();
    void StopButtonClick();
    void ClearHistoryButtonClick();
    // Asks first: the files of the cleared rows that are still in the folders are uploaded again.
    void ConfirmClearHistory();
    // Closes the question with this text when it is up.
    void CloseQuestion(const char* text);
    bool IsBusy() const;
    void NewProjectClick();
    // Empty when the user cancelled.
    std::string AskNewProjectName(const std::string& caption);
    void OpenProjectClick();
    void EditProjectClick();
    void SaveProjectAsClick();
    void DeleteProjectClick();
    std::string ChooseProject(const std::string& caption, const std::vector<std::string>& names);
    void ViewLogClick();
    void ShowLogWindow(bool show);
    void ShowPopup(QMenu* menu, QTableView* list, AdvListViewMediator& mediator, const QPoint& at);
    // Runs a project command with the auto-process timer off, then sets it as the project says.
    void WithTimerOff(const std::function<void()>& command);
    std::vector<std::int32_t> SelectedIds(const AdvListViewMediator& mediator) const;
    void CloseWhenIdle();

    std::unique_ptr<MainFormDialogs> dialogs;
    const std::string settingsFile;
    TLogForm* logForm = nullptr;
    std::unique_ptr<MainFormController> controller;
    bool started = false;
    bool loading = false;
    bool closeWhenIdle = false;
    bool countsPending = false;
    bool askingStop = false;
    bool askingClose = false;
    bool closingOnSignal = false;
    int processingEnds = 0; // runs and tools ended so far
    std::string runStopReason;
    int intervalBeforeTyping = -1; // the project's interval when the typing began; -1 while not typing

    std::unique_ptr<RecentMenuMediator> recentMenu;
    std::unique_ptr<HelpMenuMediator> helpMenu;
    std::unique_ptr<WinParmsMediator> mainPlacement;
    std::unique_ptr<UploadListSource> pendingSource;
    std::unique_ptr<UploadListSource> historySource;
    std::unique_ptr<AdvListViewMediator> pendingList;
    std::unique_ptr<AdvListViewMediator> historyList;
    std::unique_ptr<StatusBarMediator> mainStatus;
    std::unique_ptr<ProgressBarMediator> progressBar;
    std::unique_ptr<StatusBarMediator> progressStatus;
    std::unique_ptr<AutoProcessingStatusBarMediator> autoProcessingStatus;

    QSplitter* MainSplitter = nullptr;
    QWidget* FileProcessingPanel = nullptr;
    QPushButton* SelectFilesButton = nullptr;
    QCheckBox* AutoProcessNewFiles = nullptr;
    QLabel* AutoProcessTimeLabel = nullptr;
    QLineEdit* AutoProcessTime = nullptr;
    QLabel* AutoProcessTimeLabel2 = nullptr;
    QTableView* FileListUpload = nullptr;
    QPushButton* ProcessFilesButton = nullptr;
    QPushButton* StopButton = nullptr;
    QTableView* FileListHistory = nullptr;
    QPushButton* ClearHistoryButton = nullptr;
    QStatusBar* MainStatusBar = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QStatusBar* ProgressStatusBar = nullptr;
    QStatusBar* AutoProcessingStatusBar = nullptr;
    QMenu* ProjectMenu = nullptr;
    QMenu* RecentMenu = nullptr;
    QMenu* ToolsMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QMenu* UploadPopupMenu = nullptr;
    QMenu* HistoryPopupMenu = nullptr;
    QAction* ViewLogItem = nullptr;
    QAction* DecimateFileItem = nullptr;
    QAction* UndecimateFileItem = nullptr;
    IntervalTimer* StartupTimer = nullptr;
    IntervalTimer* AutoProcessTimer = nullptr;
};

} // namespace Gui
