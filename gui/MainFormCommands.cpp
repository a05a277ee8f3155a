#include "gui/MainForm.h"

#include "gui/AdvListViewMediator.h"
#include "gui/AutoProcessingStatusBarMediator.h"
#include "gui/DialogForm.h"
#include "gui/ExceptionGuard.h"
#include "gui/FileDialogParms.h"
#include "gui/IntervalTimer.h"
#include "gui/MainFormController.h"
#include "gui/MainFormLists.h"
#include "gui/MessageBoxes.h"
#include "gui/Placement.h"
#include "gui/ProgressBarMediator.h"
#include "gui/StatusBarMediator.h"
#include "gui/WaitCursor.h"
#include "gui/WinParmsMediator.h"
#include "utils/ControlChars.h"
#include "utils/StringUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>

#include "gui/ControlUtils.h"

namespace Gui {

namespace {

constexpr char StopQuestion[] =
    "All file processing will be stopped, do you wish to terminate the current processing as well?";
constexpr char CloseQuestionText[] =
    "Files are being processed. Do you wish to stop the processing and close Korvane?\n\n"
    "A file being sent is cancelled and sent again at the next start.";
constexpr char ClearHistoryQuestion[] =
    "Clear the process history?\n\nFiles of the cleared rows that are still in the project's folders will be "
    "uploaded again by the next auto-process pass. Files marked \"Do not upload\" stay excluded.";
constexpr const char* ProjectCommandItems[] = {"NewProjectItem", "OpenProjectItem", "EditProjectItem",
                                               "SaveProjectAsItem", "DeleteProjectItem"};
constexpr char SelectFilesFilter[] =
    "All files|*.*|Zip files|*.zip|P2 files|*p2*|P1 files|*p1*|SPS files|*.s;*.s??;*.r;*.r??|";
constexpr char SelectFileFilter[] = "All files|*.*|P1 files|*p1*|Zip files|*.zip|";
constexpr char NoProjectToDelete[] = "There is no project to delete other than the open one.";
// How long the start-up step waits for the window to be exposed before it runs all the same.
constexpr int UnexposedStartupMs = 500;
// A pass found files that it watches until they stop changing; a later pass queues them.
constexpr char NewFilesWatchedText[] = "New files were found, they are monitored for size changes";

} // namespace

// The controller's reports

void TMainForm::OnProjectLoaded() {
    LoadAutoProcessSettings();
    const std::string& name = controller->GetProject().name;
    mainStatus->SetText(0, "Project: " + Utils::EscapeControlChars(name));
    recentMenu->Add(name);
}

void TMainForm::OnProcessingStarted() {
    ShowProcessingState();
}

// The Stop question stays up: only the user answers it, and an answer to a run that has ended stops nothing.
void TMainForm::OnProcessingFinished() {
    ++processingEnds;
    if (askingClose)
        CloseQuestion(CloseQuestionText);
    ShowIdleState();
    progressBar->Finish();
    progressStatus->ClearText(0);
    UpdateFileCounts();
    CloseWhenIdle();
}

// A run saves rows twice within one hand-over (the file it booked, then the next one it took): the lists are
// read again once, when the event loop next runs.
void TMainForm::OnFilesChanged() {
    if (countsPending)
        return;
    countsPending = true;
    QTimer::singleShot(0, this, Guarded([this] {
                           countsPending = false;
                           UpdateFileCounts();
                       }));
}

void TMainForm::OnProgress(const std::string& text, int percent) {
    progressBar->SetProgress(percent);
    progressStatus->SetText(0, text);
}

void TMainForm::OnProgressComplete() {
    progressBar->Finish();
    progressStatus->ClearText(0);
}

// The box comes once the run's last report has returned: a box inside it would hold the worker, and let
// the timer start another run meanwhile.
void TMainForm::OnRunStatus(const std::string& reason, bool tellUser) {
    runStopReason = Utils::EscapeControlChars(reason);
    ShowRunStatus();
    if (tellUser && !reason.empty())
        QTimer::singleShot(0, this, Guarded([this] {
                               if (!runStopReason.empty())
                                   WarningBox(RunStopText());
                           }));
}

// The reason first, so that it is read before the panel cuts anything; the second line says what waits, and
// follows the auto-process switch.
std::string TMainForm::RunStopText() const {
    if (runStopReason.empty())
        return {};
    return "Processing stopped: " + runStopReason + "\n" +
           (AutoProcessNewFiles->isChecked() ? "The files wait for the next auto-process pass."
                                             : "The files wait for the next run (Process Files).");
}

void TMainForm::ShowRunStatus() {
    const std::string text = RunStopText();
    mainStatus->SetText(2, text);
    if (auto* panel = MainStatusBar->findChild<QLabel*>("Panel2"))
        panel->setToolTip(QString::fromStdString(text));
}

bool TMainForm::OnRecentProjectSelected(const std::string& name) {
    return controller->OpenProject(name);
}

void TMainForm::OnAbout() {
    controller->ShowAbout();
}

void TMainForm::OnCheckForUpdates() {
    controller->CheckForUpdatesNow();
}

// Once this window has closed, the log window is closed by the program's exit (Qt's quit closes every
// window), not by the user: View, Log keeps its tick for the next start.
void TMainForm::OnLogFormHidden() {
    if (!isVisible())
        return;
    ViewLogItem->setChecked(false);
    UpdateAutoProcessControls();
}

void TMainForm::OnVerboseLoggingChanged(bool verbose) {
    controller->GetApplicationData().settings.verbose_logging = verbose;
}

// Counts, states and the auto-process controls

void TMainForm::UpdateFileCounts() {
    const int pending = controller->CountNotProcessed();
    const int history = controller->CountProcessed();
    const int failed = controller->CountFailed();
    pendingSource->Invalidate();
    historySource->Invalidate();
    pendingList->SetItemCount(pending);
    historyList->SetItemCount(history);
    std::string text = Utils::FormatCount(history, "file") + " processed";
    if (failed > 0)
        text += " (" + std::to_string(failed) + " failed)";
    mainStatus->SetText(1, text);
}

void TMainForm::ShowProcessingState() {
    EnableProjectCommands(false);
    ProcessFilesButton->setEnabled(false);
    StopButton->setEnabled(true);
    DecimateFileItem->setEnabled(false);
    UndecimateFileItem->setEnabled(false);
    progressBar->SetVisible(true);
    progressStatus->SetVisible(true);
}

void TMainForm::ShowIdleState() {
    EnableProjectCommands(true);
    ProcessFilesButton->setEnabled(true);
    StopButton->setEnabled(false);
    DecimateFileItem->setEnabled(true);
    UndecimateFileItem->setEnabled(true);
    progressBar->SetVisible(false);
    progressStatus->SetVisible(false);
}

// The commands that would replace or edit the project, which the run books its files in.
void TMainForm::EnableProjectCommands(bool enabled) {
    for (const char* name : ProjectCommandItems) {
        if (auto* item = ProjectMenu->findChild<QAction*>(name))
            item->setEnabled(enabled);
    }
    RecentMenu->menuAction()->setEnabled(enabled);
}

// The window paints first, then reads its project and fills its lists: the start-up step runs once the window
// has been exposed (and so painted), which with a large history takes a while. A window that is not exposed
// soon (shown minimized) starts all the same.
void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    MainSplitter->setSizes({mainPlacement->GetSplitterPos(), std::max(1, height())});
    if (started || StartupTimer->IsEnabled())
        return;
    StartupTimer->SetInterval(UnexposedStartupMs);
    StartupTimer->SetEnabled(true);
    WhenShownFramed(*this, [this] {
        if (!started)
            StartupTimer->SetInterval(1);
    });
}

void TMainForm::StartupTimerTimer() {
    StartupTimer->SetEnabled(false);
    if (started)
        return;
    started = true;
    controller->Initialise();
    UpdateFileCounts();
    const App::KVNSettings& settings = controller->GetApplicationData().settings;
    if (settings.view_log) {
        ViewLogItem->setChecked(true);
        // Restored, it comes up beside the main window, which keeps the keyboard.
        logForm->ShowWithoutFocus();
    }
    // The current project heads the list even at the first start, when the settings hold none.
    recentMenu->SetItems(settings.recent_projects);
    recentMenu->Add(controller->GetProject().name);
    UpdateAutoProcessControls();
}

// The guard keeps the change events that setting the controls raises from storing the values back. Setting
// the check box raises none, so the controls it enables, the timer and the bar are brought up to date here.
void TMainForm::LoadAutoProcessSettings() {
    loading = true;
    intervalBeforeTyping = -1;
    const Domain::UploadProcessParms& parms = controller->GetProject().process_parms;
    AutoProcessNewFiles->setChecked(parms.auto_process);
    AutoProcessTime->setText(QString::number(parms.auto_process_time_secs));
    UpdateAutoProcessControls();
    UpdateFileCounts();
    loading = false;
}

// Only an interval the field accepts (whole seconds from 1 to a day, or the one the project holds) is taken.
// While the field holds another number the bar says why it is not taken and the project keeps the interval
// it had before the typing began, which leaving the field puts back.
void TMainForm::AutoProcessSettingsChanged() {
    if (loading)
        return;
    ShowIntervalCheck(false);
    Domain::UploadProcessParms& parms = controller->GetApplicationData().project.process_parms;
    parms.auto_process = AutoProcessNewFiles->isChecked();
    if (intervalBeforeTyping < 0)
        intervalBeforeTyping = parms.auto_process_time_secs;
    parms.auto_process_time_secs = AutoProcessTime->hasAcceptableInput()
                                       ? Utils::GetControlInt(AutoProcessTime, parms.auto_process_time_secs)
                                       : intervalBeforeTyping;
    controller->SaveCurrentProject();
}

// The project's interval when a timer can run with it, else 0.
int TMainForm::TakenAutoProcessSeconds() const {
    const int seconds = controller->GetProject().process_parms.auto_process_time_secs;
    return std::max(seconds, 0);
}

// A character that is not a digit was refused, or the field holds a number it does not take.
void TMainForm::ShowIntervalCheck(bool refusedCharacter) {
    const bool refused = refusedCharacter || !AutoProcessTime->hasAcceptableInput();
    autoProcessingStatus->ShowRefusal(refused ? MainFormController::IntervalRangeText() : std::string());
}

// An interval outside what the field accepts (a project file written by hand) leaves the timer stopped,
// and the bar says so.
void TMainForm::UpdateAutoProcessControls() {
    const bool on = AutoProcessNewFiles->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{AutoProcessTime, AutoProcessTimeLabel, AutoProcessTimeLabel2})
        control->setEnabled(on);
    AutoProcessTimer->SetInterval(IntervalTimer::SecondsToInterval(TakenAutoProcessSeconds()));
    AutoProcessTimer->SetEnabled(on);
    autoProcessingStatus->SetActive(on);
    ShowAutoProcessBlocker();
    ShowRunStatus();
}

std::string TMainForm::ShowAutoProcessBlocker() {
    if (!AutoProcessNewFiles->isChecked())
        return {};
    std::string why = controller->AutoProcessBlocker();
    autoProcessingStatus->ShowBlocker(why);
    return why;
}

// A pass that cannot work (the project folder is missing) leaves the bar saying why. While the Stop question
// is up no pass starts a run behind it: the user is deciding to stop the processing.
void TMainForm::RunAutoProcessing() {
    if (askingStop || !ShowAutoProcessBlocker().empty())
        return;
    using Result = MainFormController::AutoProcessResult;
    const Result result = controller->AutoProcess();
    autoProcessingStatus->ShowMessage(result == Result::FilesToProcess    ? "New files were found to upload"
                                      : result == Result::NewFilesWatched ? NewFilesWatchedText
                                                                          : "No new files found",
                                      true);
    UpdateFileCounts();
}

// Commands

void TMainForm::SelectFiles() {
    FileDialogParms parms;
    parms.Title = "Select Files for Processing";
    parms.DefaultFolder = controller->GetProject().project_root_dir;
    parms.Filter = SelectFilesFilter;
    std::vector<std::string> paths;
    if (!parms.SelectFiles(paths))
        return;
    controller->AddChosenFiles(paths);
    UpdateFileCounts();
}

bool TMainForm::SelectFile(const std::string& title, std::string& path) {
    FileDialogParms parms;
    parms.Title = title;
    parms.DefaultFolder = controller->GetProject().project_root_dir;
    parms.Filter = SelectFileFilter;
    return parms.SelectFile(path);
}

void TMainForm::ProcessFilesButtonClick() {
    if (controller->IsProcessing() || controller->IsToolRunning())
        return;
    {
        const TWaitCursor wait;
        controller->ProcessFiles(true);
    }
    UpdateFileCounts();
}

// The run may end while the question is up: the answer, which only the user gives, then stops nothing. Esc or
// the close box give no answer and stop nothing either. With auto-processing on, the question says that the
// next pass starts the processing again.
void TMainForm::StopButtonClick() {
    if (controller->IsProcessing()) {
        const int ends = processingEnds;
        std::string question = StopQuestion;
        if (controller->GetProject().process_parms.auto_process)
            question += std::string("\n\n") + MainFormController::AutoProcessGoesOnText;
        askingStop = true;
        const int answer = WarningBox(question, MB_YESNO);
        askingStop = false;
        if (answer == IDCANCEL || ends != processingEnds || !controller->IsProcessing())
            return;
        const TWaitCursor wait;
        controller->Stop(answer != IDYES);
        UpdateFileCounts();
    } else if (controller->IsToolRunning()) {
        controller->CancelTool();
    }
}

void TMainForm::ClearHistoryButtonClick() {
    ConfirmClearHistory();
    UpdateFileCounts();
}

void TMainForm::ConfirmClearHistory() {
    if (WarningBox(ClearHistoryQuestion, MB_YESNO) != IDYES)
        return;
    const TWaitCursor wait;
    controller->ClearHistory();
}

void TMainForm::CloseQuestion(const char* text) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->text() == QString::fromUtf8(text))
            box->reject();
    }
}

void TMainForm::WithTimerOff(const std::function<void()>& command) {
    AutoProcessTimer->SetEnabled(false);
    command();
    AutoProcessTimer->SetEnabled(controller->GetProject().process_parms.auto_process);
}

void TMainForm::NewProjectClick() {
    WithTimerOff([this] {
        const std::string name = AskNewProjectName("New Project");
        if (!name.empty() && controller->NewProject(name))
            recentMenu->Add(name);
    });
}

// A name the controller refuses is asked for again, with what was typed in place.
std::string TMainForm::AskNewProjectName(const std::string& caption) {
    std::string typed;
    for (;;) {
        const DialogResult answer = DialogForm::InputText(this, caption, "Project name:", typed);
        if (!answer.ok)
            return {};
        if (controller->CheckNewProjectName(answer.firstText))
            return answer.firstText;
        typed = answer.firstText;
    }
}

void TMainForm::OpenProjectClick() {
    WithTimerOff([this] {
        const std::string name = ChooseProject("Open Project", controller->ListProjects());
        if (!name.empty() && controller->OpenProject(name))
            recentMenu->Add(name);
    });
}

void TMainForm::EditProjectClick() {
    WithTimerOff([this] { controller->EditProject(); });
}

void TMainForm::SaveProjectAsClick() {
    WithTimerOff([this] {
        const std::string name = AskNewProjectName("Save Project As");
        if (!name.empty() && controller->SaveProjectAs(name))
            recentMenu->Add(name);
    });
}

// The open project cannot be deleted, so it is not offered.
void TMainForm::DeleteProjectClick() {
    std::vector<std::string> names = controller->ListProjects();
    std::erase(names, controller->GetProject().name);
    if (names.empty()) {
        InformationBox(NoProjectToDelete);
        return;
    }
    const std::string name = ChooseProject("Delete Project", names);
    if (!name.empty() && controller->DeleteProject(name))
        recentMenu->Refresh(name);
}

// The names are shown escaped, as everywhere else, and the one chosen is taken by its place in the list, so
// that a name that only differs by such a character is never confused with another. Empty when cancelled.
std::string TMainForm::ChooseProject(const std::string& caption, const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const std::string& name : names)
        shown.push_back(Utils::EscapeControlChars(name));
    const DialogResult answer = DialogForm::SelectFromList(this, caption, "Project name:", shown, 0, false);
    if (!answer.ok || answer.comboIndex < 0 || answer.comboIndex >= static_cast<int>(names.size()))
        return {};
    return names[static_cast<std::size_t>(answer.comboIndex)];
}

void TMainForm::ViewLogClick() {
    ShowLogWindow(ViewLogItem->isChecked());
    UpdateAutoProcessControls();
}

// The log window comes in front of the main window, which would otherwise hide it (and its Verbose box).
void TMainForm::ShowLogWindow(bool show) {
    if (!show) {
        logForm->hide();
        return;
    }
    logForm->show();
    logForm->raise();
    logForm->activateWindow();
}

void TMainForm::ShowPopup(QMenu* menu, QTableView* list, AdvListViewMediator& mediator, const QPoint& at) {
    const bool any = mediator.GetItemCount() > 0;
    const bool selected = mediator.GetSelectedCount() > 0;
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setEnabled(i % 2 == 0 ? selected : any);
    menu->popup(list->viewport()->mapToGlobal(at));
}

std::vector<std::int32_t> TMainForm::SelectedIds(const AdvListViewMediator& mediator) const {
    std::vector<std::int32_t> ids;
    for (const long long id : mediator.GetSelectedIds())
        ids.push_back(static_cast<std::int32_t>(id));
    return ids;
}

// Closing

// What runs may end while the question is up: the question then goes, and the window closes as asked, since
// nothing is left to stop. Closing on a signal asks nothing.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (IsBusy()) {
        event->ignore();
        if (closeWhenIdle)
            return;
        askingClose = !closingOnSignal;
        const bool stop = closingOnSignal || WarningBox(CloseQuestionText, MB_YESNO) == IDYES;
        askingClose = false;
        if (!stop && IsBusy())
            return;
        // The timer starts nothing new meanwhile.
        closeWhenIdle = true;
        setEnabled(false);
        AutoProcessTimer->SetEnabled(false);
        if (IsBusy())
            controller->StopForClose();
        CloseWhenIdle();
        return;
    }
    mainPlacement->SetSplitterPos(FileProcessingPanel->height());
    QMainWindow::closeEvent(event);
}

// The dialogs end first, so that the code that waits in them goes on; the close comes from the event loop.
void TMainForm::CloseOnSignal(const std::string& signal) {
    if (closingOnSignal)
        return;
    closingOnSignal = true;
    controller->LogCloseSignal(signal);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
    }
    QTimer::singleShot(0, this, [this] { close(); });
}

bool TMainForm::IsBusy() const {
    return controller->IsProcessing() || controller->IsToolRunning();
}

// Called when a run or tool has ended; the close goes on once nothing runs any more.
void TMainForm::CloseWhenIdle() {
    if (!closeWhenIdle || IsBusy())
        return;
    QTimer::singleShot(0, this, [this] { close(); });
}

} // namespace Gui
