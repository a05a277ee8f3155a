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
#include "gui/ProgressBarMediator.h"
#include "gui/StatusBarMediator.h"
#include "gui/WaitCursor.h"
#include "gui/WinParmsMediator.h"
#include "utils/StringUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include "gui/ControlUtils.h"

namespace Gui {

namespace {

constexpr char StopQuestion[] =
    "All file processing will be stopped, do you wish to terminate the current processing as well?";
constexpr char CloseQuestion[] =
    "Files are being processed. Do you wish to stop the processing and close Korvane?\n\n"
    "A file being sent is cancelled and sent again at the next start.";
constexpr char SelectFilesFilter[] =
    "All files|*.*|Zip files|*.zip|P2 files|*p2*|P1 files|*p1*|SPS files|*.s;*.s??;*.r;*.r??|";
constexpr char SelectFileFilter[] = "All files|*.*|P1 files|*p1*|Zip files|*.zip|";

} // namespace

// The controller's reports

void TMainForm::OnProjectLoaded() {
    LoadAutoProcessSettings();
    const std::string& name = controller->GetProject().name;
    mainStatus->SetText(0, "Project: " + name);
    recentMenu->Add(name);
}

void TMainForm::OnProcessingStarted() {
    ShowProcessingState();
}

void TMainForm::OnProcessingFinished() {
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
    ProcessFilesButton->setEnabled(false);
    StopButton->setEnabled(true);
    DecimateFileItem->setEnabled(false);
    UndecimateFileItem->setEnabled(false);
    progressBar->SetVisible(true);
    progressStatus->SetVisible(true);
}

void TMainForm::ShowIdleState() {
    ProcessFilesButton->setEnabled(true);
    StopButton->setEnabled(false);
    DecimateFileItem->setEnabled(true);
    UndecimateFileItem->setEnabled(true);
    progressBar->SetVisible(false);
    progressStatus->SetVisible(false);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    MainSplitter->setSizes({mainPlacement->GetSplitterPos(), std::max(1, height())});
    if (!started)
        StartupTimer->SetEnabled(true);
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
        ShowLogWindow(true);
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
    const Domain::UploadProcessParms& parms = controller->GetProject().process_parms;
    AutoProcessNewFiles->setChecked(parms.auto_process);
    AutoProcessTime->setText(QString::number(parms.auto_process_time_secs));
    UpdateAutoProcessControls();
    UpdateFileCounts();
    loading = false;
}

void TMainForm::AutoProcessSettingsChanged() {
    if (loading)
        return;
    Domain::UploadProcessParms& parms = controller->GetApplicationData().project.process_parms;
    parms.auto_process = AutoProcessNewFiles->isChecked();
    parms.auto_process_time_secs = Utils::GetControlInt(AutoProcessTime, 0);
    controller->SaveCurrentProject();
}

// An interval of 0 seconds, or text that is no number, leaves the timer stopped.
void TMainForm::UpdateAutoProcessControls() {
    const bool on = AutoProcessNewFiles->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{AutoProcessTime, AutoProcessTimeLabel, AutoProcessTimeLabel2})
        control->setEnabled(on);
    AutoProcessTimer->SetInterval(IntervalTimer::SecondsToInterval(Utils::GetControlInt(AutoProcessTime, 0)));
    AutoProcessTimer->SetEnabled(on);
    autoProcessingStatus->SetActive(on);
}

void TMainForm::RunAutoProcessing() {
    const bool found = controller->AutoProcess();
    autoProcessingStatus->ShowMessage(found ? "New files were found to upload" : "No new files found", true);
    UpdateFileCounts();
}

// Commands

void TMainForm::SelectFiles() {
    FileDialogParms parms;
    parms.Title = "Select Files for Processin";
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

void TMainForm::StopButtonClick() {
    if (controller->IsProcessing()) {
        const bool cancelCurrent = InformationBox(StopQuestion, MB_YESNO) == IDYES;
        const TWaitCursor wait;
        controller->Stop(!cancelCurrent);
        UpdateFileCounts();
    } else if (controller->IsToolRunning()) {
        controller->CancelTool();
    }
}

void TMainForm::ClearHistoryButtonClick() {
    {
        const TWaitCursor wait;
        controller->ClearHistory();
    }
    UpdateFileCounts();
}

void TMainForm::WithTimerOff(const std::function<void()>& command) {
    AutoProcessTimer->SetEnabled(false);
    command();
    AutoProcessTimer->SetEnabled(controller->GetProject().process_parms.auto_process);
}

void TMainForm::NewProjectClick() {
    WithTimerOff([this] {
        const DialogResult answer = DialogForm::InputText(this, "New Project", "Project name:", "");
        if (answer.ok && controller->NewProject(answer.firstText))
            recentMenu->Add(answer.firstText);
    });
}

void TMainForm::OpenProjectClick() {
    WithTimerOff([this] {
        const DialogResult answer = DialogForm::SelectFromList(
            this, "Open Project", "Project name:", controller->ListProjects(), 0, false);
        if (answer.ok && controller->OpenProject(answer.comboText))
            recentMenu->Add(answer.comboText);
    });
}

void TMainForm::EditProjectClick() {
    WithTimerOff([this] { controller->EditProject(); });
}

void TMainForm::SaveProjectAsClick() {
    WithTimerOff([this] {
        const DialogResult answer = DialogForm::InputText(this, "Save Project As", "Project name:", "");
        if (answer.ok && controller->SaveProjectAs(answer.firstText))
            recentMenu->Add(answer.firstText);
    });
}

void TMainForm::DeleteProjectClick() {
    const DialogResult answer = DialogForm::SelectFromList(
        this, "Delete Project", "Project name:", controller->ListProjects(), 0, false);
    if (answer.ok && controller->DeleteProject(answer.comboText))
        recentMenu->Refresh(answer.comboText);
}

void TMainForm::ViewLogClick() {
    ShowLogWindow(ViewLogItem->isChecked());
    UpdateAutoProcessControls();
}

void TMainForm::ShowLogWindow(bool show) {
    if (!show) {
        logForm->hide();
        return;
    }
    logForm->show();
    raise();
    activateWindow();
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

void TMainForm::closeEvent(QCloseEvent* event) {
    if (controller->IsProcessing() || controller->IsToolRunning()) {
        event->ignore();
        if (closeWhenIdle || WarningBox(CloseQuestion, MB_YESNO) != IDYES)
            return;
        // What ran may have ended while the question was up; the timer starts nothing new meanwhile.
        closeWhenIdle = true;
        setEnabled(false);
        AutoProcessTimer->SetEnabled(false);
        controller->StopForClose();
        CloseWhenIdle();
        return;
    }
    mainPlacement->SetSplitterPos(FileProcessingPanel->height());
    QMainWindow::closeEvent(event);
}

// Called when a run or tool has ended; the close goes on once nothing runs any more.
void TMainForm::CloseWhenIdle() {
    if (!closeWhenIdle || controller->IsProcessing() || controller->IsToolRunning())
        return;
    QTimer::singleShot(0, this, [this] { close(); });
}

} // namespace Gui
