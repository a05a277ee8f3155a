#include "gui/ApplicationSettingsFrame.h"

#include "gui/ControlUtils.h"
#include "gui/ExceptionGuard.h"
#include "gui/FileDialogs.h"
#include "gui/WidgetHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Gui {

namespace {

constexpr int PanelHeight = 41;

// The update-check choices and the setting's values.
constexpr std::pair<const char*, int> Frequencies[] = {
    {"Always", 0}, {"Daily", 1}, {"Weekly", 2}, {"Monthly", 3}, {"Never", 4}};

} // namespace

TApplicationSettingsFrame::TApplicationSettingsFrame(const App::ApplicationSettings& appSettings,
                                                     QWidget* hostPanel)
    : QWidget(hostPanel), settings(appSettings) {
    setObjectName("TApplicationSettingsFrame");
    BuildControls();
    FillHostPanel(hostPanel, this);
    frequencyMediator = std::make_unique<SingleColumnComboMediator>(UpdateCheckFrequencySelection);
    frequencyMediator->BeginUpdate();
    for (const auto& [text, tag] : Frequencies)
        frequencyMediator->Add(text, tag);
    frequencyMediator->SetIndex(0);
    frequencyMediator->EndUpdate();
    DatabasesPanel->setVisible(settings.showDatabasesPanel);
    AppDataPanel->setVisible(settings.showAppDataPanel);
    LaunchOnStartupPanel->setVisible(settings.showLaunchOnStartupPanel);
    DiskUsagePanel->setVisible(settings.showDiskUsagePanel);
    LoadValues();
    UpdateDiskWarningControls();
}

TApplicationSettingsFrame::~TApplicationSettingsFrame() = default;

QHBoxLayout* TApplicationSettingsFrame::AddPanel(QWidget*& panel, const char* name,
                                                 std::initializer_list<QWidget*> widgets) {
    panel = MakeNamed<QWidget>(flowPanel, name);
    panel->setFixedHeight(PanelHeight);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        widget->setParent(panel);
        row->addWidget(widget);
    }
    flowLayout->addWidget(panel);
    return row;
}

void TApplicationSettingsFrame::BuildControls() {
    auto* group =
        MakeNamed<QGroupBox>(this, "ApplicationSettingsGroupBox", QStringLiteral("Application Options"));
    flowPanel = MakeNamed<QWidget>(group, "FlowPanel");
    flowLayout = new QVBoxLayout(flowPanel);

    UpdateCheckFrequencySelection = MakeNamed<QComboBox>(flowPanel, "UpdateCheckFrequencySelection");
    AddPanel(UpdatesPanel, "UpdatesPanel",
             {new QLabel(QStringLiteral("Check for Updates:")), UpdateCheckFrequencySelection})
        ->addStretch(1);

    DatabasesPath = MakeNamed<QLineEdit>(flowPanel, "DatabasesPath");
    BrowseDatabasesFolderButton =
        MakeNamed<QPushButton>(flowPanel, "BrowseDatabasesFolder", QStringLiteral("..."));
    BrowseDatabasesFolderButton->setAutoDefault(false);
    AddPanel(DatabasesPanel, "DatabasesPanel",
             {new QLabel(QStringLiteral("Databases Folder:")), DatabasesPath, BrowseDatabasesFolderButton});

    UseAppDataPath = MakeNamed<QCheckBox>(flowPanel, "UseAppDataPath",
                                          QStringLiteral("Use AppData path for settings files"));
    AddPanel(AppDataPanel, "AppDataPanel", {UseAppDataPath});

    RunApplicationAtWindowsStartup = MakeNamed<QCheckBox>(flowPanel, "RunApplicationAtWindowsStartup",
                                                          QStringLiteral("Run at Windows startup"));
    AddPanel(LaunchOnStartupPanel, "LaunchOnStartupPanel", {RunApplicationAtWindowsStartup});

    DiskSpaceWarningActive =
        MakeNamed<QCheckBox>(flowPanel, "DiskSpaceWarningActive", QStringLiteral("Monitor hard disk usage"));
    DiskSpaceWarningThresholdLabel = MakeNamed<QLabel>(flowPanel, "DiskSpaceWarningThresholdLabel",
                                                       QStringLiteral("Warning threshold (%)"));
    DiskSpaceWarningThreshold = MakeNamed<QLineEdit>(flowPanel, "DiskSpaceWarningThreshold");
    DiskSpaceWarningThreshold->setMaximumWidth(60);
    AddPanel(DiskUsagePanel, "DiskUsagePanel",
             {DiskSpaceWarningActive, DiskSpaceWarningThresholdLabel, DiskSpaceWarningThreshold})
        ->addStretch(1);
    flowLayout->addStretch(1);

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(flowPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);

    connect(DiskSpaceWarningActive, &QCheckBox::clicked, this,
            Guarded([this] { UpdateDiskWarningControls(); }));
    connect(BrowseDatabasesFolderButton, &QPushButton::clicked, this,
            Guarded([this] { BrowseDatabasesFolder(); }));
}

void TApplicationSettingsFrame::LoadValues() {
    frequencyMediator->SelectByTag(settings.updateCheckFrequency, 0);
    Utils::SetControlText(DatabasesPath, settings.databasesFolder);
    UseAppDataPath->setChecked(settings.useAppDataPath);
    RunApplicationAtWindowsStartup->setChecked(settings.runAtWindowsStartup);
    DiskSpaceWarningActive->setChecked(settings.diskSpaceWarningActive);
    Utils::SetControlInt(DiskSpaceWarningThreshold, settings.diskSpaceWarningThreshold);
}

App::ApplicationSettings TApplicationSettingsFrame::GetSettings() const {
    App::ApplicationSettings result = settings;
    result.databasesFolder = Utils::GetControlText(DatabasesPath);
    result.updateCheckFrequency = frequencyMediator->GetSelectedTag();
    if (settings.showAppDataPanel)
        result.useAppDataPath = Utils::IsChecked(UseAppDataPath);
    if (settings.showLaunchOnStartupPanel)
        result.runAtWindowsStartup = Utils::IsChecked(RunApplicationAtWindowsStartup);
    if (settings.showDiskUsagePanel) {
        result.diskSpaceWarningActive = Utils::IsChecked(DiskSpaceWarningActive);
        result.diskSpaceWarningThreshold = Utils::GetControlInt(DiskSpaceWarningThreshold, 0);
    }
    return result;
}

void TApplicationSettingsFrame::UpdateDiskWarningControls() {
    const bool shown = DiskSpaceWarningActive->isVisibleTo(this) && DiskSpaceWarningActive->isChecked();
    DiskSpaceWarningThresholdLabel->setVisible(shown);
    DiskSpaceWarningThreshold->setVisible(shown);
}

void TApplicationSettingsFrame::BrowseDatabasesFolder() {
    FileDialogSetup setup;
    InitFolderDialog(setup, "Select Databases Folder", DatabasesPath->text().toStdString());
    const std::vector<std::string> chosen = PickFiles(setup);
    if (!chosen.empty())
        Utils::SetControlText(DatabasesPath, chosen.front());
}

} // namespace Gui
