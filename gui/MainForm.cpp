#include "gui/MainForm.h"

#include "gui/AdvListViewMediator.h"
#include "gui/AutoProcessingStatusBarMediator.h"
#include "gui/ExceptionGuard.h"
#include "gui/IntervalTimer.h"
#include "gui/MainFormController.h"
#include "gui/MainFormDialogs.h"
#include "gui/MainFormLists.h"
#include "gui/MenuBarKeys.h"
#include "gui/Placement.h"
#include "gui/ProgramDialogs.h"
#include "gui/ProgressBarMediator.h"
#include "gui/SecondsValidator.h"
#include "gui/StatusBarMediator.h"
#include "gui/WidgetHelpers.h"
#include "gui/WinParmsMediator.h"
#include "utils/ApplicationUtils.h"
#include "utils/VersionInfoUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace Gui {

namespace {

constexpr int RecentProjectsShown = 10;
constexpr int DefaultSplitterPosition = 300;
// The run-stop panel's lines: the reason in two, what the files wait for in the third.
constexpr int RunStopLines = 3;

QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
    QAction* item = menu->addAction(QString::fromLatin1(caption));
    item->setObjectName(name);
    return item;
}

QHBoxLayout* Row(QWidget* panel, int left, int right) {
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(left, 0, right, 0);
    return layout;
}

} // namespace

TMainForm::TMainForm(Setup setup)
    : dialogs(setup.dialogs ? std::move(setup.dialogs) : MakeProgramDialogs(this)),
      settingsFile(setup.settingsFile) {
    setObjectName("MainForm");
    resize(1019, 641);
    PlaceInWorkArea(this, 0, 0);
    setWindowTitle(QString::fromStdString(Utils::GetApplicationCaption("")));
    SetMainForm(this);
    BuildControls();
    BuildMenus();
    BuildPopupMenus();

    logForm = new TLogForm(this, this, settingsFile);
    logForm->Initialise();
    MainFormController::Setup controllerSetup{setup.applicationFolder, settingsFile};
    controller =
        std::make_unique<MainFormController>(this, logForm->GetLogger(), dialogs.get(), controllerSetup);
    logForm->SetVerbose(controller->GetApplicationData().settings.verbose_logging);
    mainPlacement = std::make_unique<WinParmsMediator>(this, "Main", settingsFile);
    mainPlacement->EnableSplitter(DefaultSplitterPosition);
    BuildMediators();
    Connect();
    ShowIdleState();
}

// The controller goes first: it writes the settings and stops what still runs, while the log window's
// logger, which it writes to, is still there. Closed before the start-up step ran (a close signal just after
// launch), the menus hold nothing read from the settings yet, so what they show is not written back.
TMainForm::~TMainForm() {
    if (controller && started) {
        App::KVNSettings& settings = controller->GetApplicationData().settings;
        settings.view_log = ViewLogItem->isChecked();
        settings.recent_projects = recentMenu->GetItems();
    }
    controller.reset();
    autoProcessingStatus.reset();
    progressStatus.reset();
    progressBar.reset();
    mainStatus.reset();
    historyList.reset();
    pendingList.reset();
    mainPlacement.reset();
    helpMenu.reset();
    recentMenu.reset();
    if (GetMainForm() == this)
        SetMainForm(nullptr);
}

void TMainForm::BuildControls() {
    auto* central = MakeNamed<QWidget>(this, "Client");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* topPanel = MakeNamed<QWidget>(central, "TopPanel");
    topPanel->setFixedHeight(9);
    layout->addWidget(topPanel);

    auto* mainPanel = MakeNamed<QWidget>(central, "MainPanel");
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->setContentsMargins(10, 0, 10, 10);
    MainSplitter = MakeNamed<QSplitter>(mainPanel, "MainSplitter", Qt::Vertical);
    MainSplitter->setHandleWidth(3);
    MainSplitter->setChildrenCollapsible(false);
    MainSplitter->addWidget(BuildProcessingPanel());
    MainSplitter->addWidget(BuildHistoryPanel());
    MainSplitter->setStretchFactor(1, 1);
    mainLayout->addWidget(MainSplitter);
    layout->addWidget(mainPanel, 1);
    layout->addWidget(BuildStatusBars());
    setCentralWidget(central);

    StartupTimer = new IntervalTimer(this, 1, false);
    StartupTimer->setObjectName("StartupTimer");
    AutoProcessTimer = new IntervalTimer(this, 0, false);
    AutoProcessTimer->setObjectName("AutoProcessTimer");
}

QWidget* TMainForm::BuildProcessingPanel() {
    FileProcessingPanel = MakeNamed<QWidget>(nullptr, "FileProcessingPanel");
    FileProcessingPanel->setMinimumHeight(200);
    auto* layout = new QVBoxLayout(FileProcessingPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BuildProcessingTopPanel());

    auto* listPanel = MakeNamed<QWidget>(FileProcessingPanel, "FileProcessingListPanel");
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    FileListUpload = MakeNamed<QTableView>(listPanel, "FileListUpload");
    listLayout->addWidget(FileListUpload);
    layout->addWidget(listPanel, 1);

    auto* bottom = MakeNamed<QWidget>(FileProcessingPanel, "FileProcessingBottomPanel");
    bottom->setFixedHeight(41);
    auto* bottomLayout = Row(bottom, 0, 0);
    ProcessFilesButton = MakeNamed<QPushButton>(bottom, "ProcessFilesButton", "Process Files");
    StopButton = MakeNamed<QPushButton>(bottom, "StopButton", "Stop");
    bottomLayout->addWidget(ProcessFilesButton);
    bottomLayout->addWidget(StopButton);
    bottomLayout->addStretch(1);
    layout->addWidget(bottom);
    return FileProcessingPanel;
}

QWidget* TMainForm::BuildProcessingTopPanel() {
    auto* top = MakeNamed<QWidget>(FileProcessingPanel, "FileProcessingTopPanel");
    top->setFixedHeight(73);
    auto* layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* buttons = Row(new QWidget(top), 0, 0);
    SelectFilesButton = MakeNamed<QPushButton>(top, "SelectFilesButton", "Select Files");
    buttons->addWidget(SelectFilesButton);
    buttons->addStretch(1);
    AutoProcessNewFiles = MakeNamed<QCheckBox>(top, "AutoProcessNewFiles", "Auto-process new files");
    AutoProcessTimeLabel = MakeNamed<QLabel>(top, "AutoProcessTimeLabel", "Every:");
    AutoProcessTime = MakeNamed<QLineEdit>(top, "AutoProcessTime");
    AutoProcessTime->setValidator(new SecondsValidator(
        AutoProcessTime, MainFormController::MaxAutoProcessSeconds,
        [this] { return TakenAutoProcessSeconds(); }, [this] { ShowIntervalCheck(true); }));
    AutoProcessTime->setFixedWidth(60);
    AutoProcessTimeLabel2 = MakeNamed<QLabel>(top, "AutoProcessTimeLabel2", "seconds");
    for (QWidget* control : std::initializer_list<QWidget*>{AutoProcessNewFiles, AutoProcessTimeLabel,
                                                            AutoProcessTime, AutoProcessTimeLabel2})
        buttons->addWidget(control);
    layout->addWidget(buttons->parentWidget());
    layout->addWidget(MakeNamed<QLabel>(top, "FileUploadLabel", "Files to be processed:"));
    return top;
}

QWidget* TMainForm::BuildHistoryPanel() {
    auto* panel = MakeNamed<QWidget>(nullptr, "FileHistoryPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(MakeNamed<QLabel>(panel, "FileHistoryLabel", "Process history:"));
    FileListHistory = MakeNamed<QTableView>(panel, "FileListHistory");
    layout->addWidget(FileListHistory, 1);
    auto* buttons = Row(new QWidget(panel), 0, 0);
    ClearHistoryButton = MakeNamed<QPushButton>(panel, "ClearHistoryButton", "Clear History");
    buttons->addWidget(ClearHistoryButton);
    buttons->addStretch(1);
    layout->addWidget(buttons->parentWidget());
    return panel;
}

// Stacked at the bottom, top to bottom: the main status, the progress bar, the step's text, auto-processing.
QWidget* TMainForm::BuildStatusBars() {
    auto* panel = MakeNamed<QWidget>(nullptr, "StatusPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainStatusBar = MakeNamed<QStatusBar>(panel, "MainStatusBar");
    ProgressBar = MakeNamed<QProgressBar>(panel, "ProgressBar");
    ProgressStatusBar = MakeNamed<QStatusBar>(panel, "ProgressStatusBar");
    AutoProcessingStatusBar = MakeNamed<QStatusBar>(panel, "AutoProcessingStatusBar");
    for (QWidget* bar : std::initializer_list<QWidget*>{MainStatusBar, ProgressBar, ProgressStatusBar,
                                                        AutoProcessingStatusBar}) {
        layout->addWidget(bar);
    }
    for (QStatusBar* bar : {MainStatusBar, ProgressStatusBar, AutoProcessingStatusBar})
        bar->setSizeGripEnabled(false);
    return panel;
}

void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");
    QMenu* file = bar->addMenu("&File");
    file->setObjectName("FileMenu");
    connect(AddItem(file, "ExitItem", "E&xit"), &QAction::triggered, this, Guarded([this] { close(); }));

    ProjectMenu = bar->addMenu("&Project");
    ProjectMenu->setObjectName("ProjectMenu");
    connect(AddItem(ProjectMenu, "NewProjectItem", "&New"), &QAction::triggered, this,
            Guarded([this] { NewProjectClick(); }));
    connect(AddItem(ProjectMenu, "OpenProjectItem", "&Open"), &QAction::triggered, this,
            Guarded([this] { OpenProjectClick(); }));
    connect(AddItem(ProjectMenu, "EditProjectItem", "&Edit"), &QAction::triggered, this,
            Guarded([this] { EditProjectClick(); }));
    connect(AddItem(ProjectMenu, "SaveProjectAsItem", "Save &As"), &QAction::triggered, this,
            Guarded([this] { SaveProjectAsClick(); }));
    connect(AddItem(ProjectMenu, "DeleteProjectItem", "&Delete"), &QAction::triggered, this,
            Guarded([this] { DeleteProjectClick(); }));
    RecentMenu = ProjectMenu->addMenu("&Recent");
    RecentMenu->setObjectName("RecentMenu");
    ProjectMenu->addSeparator();
    connect(AddItem(ProjectMenu, "OpenProjectFolderItem", "Open Project &Folder"), &QAction::triggered, this,
            Guarded([this] { controller->OpenProjectFolder(); }));

    QMenu* view = bar->addMenu("&View");
    view->setObjectName("ViewMenu");
    ViewLogItem = AddItem(view, "ViewLogItem", "&Log");
    ViewLogItem->setCheckable(true);
    connect(ViewLogItem, &QAction::triggered, this, Guarded([this] { ViewLogClick(); }));

    ToolsMenu = bar->addMenu("&Tools");
    ToolsMenu->setObjectName("ToolsMenu");
    connect(AddItem(ToolsMenu, "OptionsItem", "&Options"), &QAction::triggered, this,
            Guarded([this] { controller->ShowOptions(); }));
    DecimateFileItem = AddItem(ToolsMenu, "DecimateFileItem", "&Decimate File");
    UndecimateFileItem = AddItem(ToolsMenu, "UndecimateFileItem", "&Undecimate File");
    QAction* checksumItem = AddItem(ToolsMenu, "CreateChecksumFileItem", "Create &Checksum File");
    connect(DecimateFileItem, &QAction::triggered, this, Guarded([this] {
                if (std::string path; SelectFile("Select file to decimate", path))
                    controller->DecimateFile(path);
            }));
    connect(UndecimateFileItem, &QAction::triggered, this, Guarded([this] {
                if (std::string path; SelectFile("Select file to undecimate", path))
                    controller->UndecimateFile(path);
            }));
    connect(checksumItem, &QAction::triggered, this, Guarded([this] {
                if (std::string path; SelectFile("Select file", path))
                    controller->CreateChecksumFile(path);
            }));

    HelpMenu = bar->addMenu("&Help");
    HelpMenu->setObjectName("HelpMenu");
    AddMenuBarKey(bar);
}

void TMainForm::BuildPopupMenus() {
    UploadPopupMenu = MakeNamed<QMenu>(this, "UploadPopupMenu");
    HistoryPopupMenu = MakeNamed<QMenu>(this, "HistoryPopupMenu");
    const auto add = [this](QMenu* menu, const char* name, const char* caption,
                            std::function<void()> action) {
        connect(AddItem(menu, name, caption), &QAction::triggered, this, Guarded([this, action] {
                    action();
                    UpdateFileCounts();
                }));
    };
    add(UploadPopupMenu, "RemoveSelectedUploadItem", "Remove &Selected",
        [this] { controller->RemovePending(SelectedIds(*pendingList)); });
    add(UploadPopupMenu, "RemoveAllUploadItem", "Remove &All", [this] { controller->ClearPending(); });
    add(UploadPopupMenu, "DoNotUploadSelectedItem", "Do &Not Upload Selected",
        [this] { controller->DoNotUpload(SelectedIds(*pendingList)); });
    add(UploadPopupMenu, "DoNotUploadAllItem", "Do Not &Upload All",
        [this] { controller->DoNotUploadAll(); });
    add(HistoryPopupMenu, "RemoveSelectedHistoryItem", "Remove &Selected",
        [this] { controller->RemoveHistory(SelectedIds(*historyList)); });
    add(HistoryPopupMenu, "RemoveAllHistoryItem", "Remove &All", [this] { ConfirmClearHistory(); });
    add(HistoryPopupMenu, "ProcessSelectedAgainItem", "&Process Selected Again",
        [this] { controller->ProcessAgain(SelectedIds(*historyList)); });
    add(HistoryPopupMenu, "ProcessAllAgainItem", "Process A&ll Again",
        [this] { controller->ProcessAllAgain(); });
}

void TMainForm::BuildMediators() {
    recentMenu = std::make_unique<RecentMenuMediator>(RecentMenu, this, RecentProjectsShown);
    helpMenu = std::make_unique<HelpMenuMediator>(Utils::GetProductName(), HelpMenu, this);

    FileListUpload->setMouseTracking(true);
    pendingSource = std::make_unique<UploadListSource>(
        [this](int first, int count) { return controller->GetNotProcessedRange(first, count); },
        &PendingListRow);
    pendingList = std::make_unique<AdvListViewMediator>(FileListUpload, pendingSource.get());
    pendingList->AddColumn("File", 0, 0);
    pendingList->AddColumn("Type", 80, 1);
    pendingList->AddColumn("Status", 100, 2);
    pendingList->AddColumn("Modified", DateTimeColumnWidth(*FileListUpload, 140), 3);
    pendingList->AddColumn("Size", 100, 4);

    FileListHistory->setMouseTracking(true);
    historySource = std::make_unique<UploadListSource>(
        [this](int first, int count) { return controller->GetProcessedRange(first, count); },
        &HistoryListRow);
    historyList = std::make_unique<AdvListViewMediator>(FileListHistory, historySource.get());
    historyList->FollowNewestRows();
    historyList->AddColumn("File", 0, 0);
    historyList->AddColumn("Type", 80, 1);
    historyList->AddColumn("Status", 100, 2);
    const int dateWidth = DateTimeColumnWidth(*FileListHistory, 140);
    historyList->AddColumn("Modified", dateWidth, 3);
    historyList->AddColumn("Uploaded", dateWidth, 4);
    historyList->AddColumn("Size", 100, 5);
    historyList->AddColumn("Upload Size", 100, 6);

    // Panel 2: why the last run stopped. A long text must neither widen the window nor take the lists' rows:
    // it wraps into a few lines, cut short if need be, and its tooltip holds it whole. Panel 1 does not take
    // the rest of the bar, so it has room for large counts.
    mainStatus = std::make_unique<StatusBarMediator>(MainStatusBar, 3);
    mainStatus->SetWidth(0, 200);
    const QString widestCount = QStringLiteral("9999999 files processed (9999999 failed)");
    mainStatus->SetWidth(1, std::max(200, MainStatusBar->fontMetrics().horizontalAdvance(widestCount) + 8));
    mainStatus->SetLineLimit(2, RunStopLines);
    mainStatus->SetWidth(2, 200);
    if (auto* runPanel = MainStatusBar->findChild<QLabel*>("Panel2"))
        runPanel->setContentsMargins(0, 2, 6, 2);
    progressBar = std::make_unique<ProgressBarMediator>(ProgressBar, false);
    progressStatus = std::make_unique<StatusBarMediator>(ProgressStatusBar, 1);
    progressStatus->SetWidth(0, 400);
    autoProcessingStatus = std::make_unique<AutoProcessingStatusBarMediator>(AutoProcessingStatusBar);
}

void TMainForm::Connect() {
    connect(SelectFilesButton, &QPushButton::clicked, this, Guarded([this] { SelectFiles(); }));
    connect(ProcessFilesButton, &QPushButton::clicked, this, Guarded([this] { ProcessFilesButtonClick(); }));
    connect(StopButton, &QPushButton::clicked, this, Guarded([this] { StopButtonClick(); }));
    connect(ClearHistoryButton, &QPushButton::clicked, this, Guarded([this] { ClearHistoryButtonClick(); }));
    connect(AutoProcessNewFiles, &QCheckBox::clicked, this, Guarded([this] {
                AutoProcessSettingsChanged();
                UpdateAutoProcessControls();
            }));
    connect(AutoProcessTime, &QLineEdit::textChanged, this, Guarded([this] {
                AutoProcessSettingsChanged();
                UpdateAutoProcessControls();
            }));
    // The field holds a taken value again (fixed up when it was left): the next typing starts afresh.
    connect(AutoProcessTime, &QLineEdit::editingFinished, this, [this] { intervalBeforeTyping = -1; });
    connect(AutoProcessTimer, &IntervalTimer::timeout, this, Guarded([this] { RunAutoProcessing(); }));
    connect(StartupTimer, &IntervalTimer::timeout, this, Guarded([this] { StartupTimerTimer(); }));
    FileListUpload->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FileListUpload, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& at) {
                ShowPopup(UploadPopupMenu, FileListUpload, *pendingList, at);
            }));
    FileListHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FileListHistory, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& at) {
                ShowPopup(HistoryPopupMenu, FileListHistory, *historyList, at);
            }));
}

} // namespace Gui
