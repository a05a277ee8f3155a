#pragma once

#include "app/AppDefinitions.h"
#include "gui/SingleColumnComboMediator.h"

#include <QWidget>

#include <initializer_list>
#include <memory>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace Gui {

// The application-wide options of an ApplicationSettings record, in panels that the record's flags show or
// hide. It edits a copy and stores nothing: GetSettings hands the edited record back, with the values of
// hidden panels as they came. GUI thread only.
class TApplicationSettingsFrame : public QWidget {
public:
    // Fills the host panel with the frame on a copy of the settings.
    TApplicationSettingsFrame(const App::ApplicationSettings& settings, QWidget* hostPanel);
    ~TApplicationSettingsFrame() override;

    App::ApplicationSettings GetSettings() const;
    // The threshold is shown exactly while "Monitor hard disk usage" is shown and ticked.
    void UpdateDiskWarningControls();

private:
    void BuildControls();
    // One row of the stacked panels; a hidden panel takes no room.
    QHBoxLayout* AddPanel(QWidget*& panel, const char* name, std::initializer_list<QWidget*> widgets);
    void LoadValues();
    void BrowseDatabasesFolder();

    const App::ApplicationSettings settings;
    std::unique_ptr<SingleColumnComboMediator> frequencyMediator;
    QWidget* flowPanel = nullptr;
    QVBoxLayout* flowLayout = nullptr;
    QWidget* UpdatesPanel = nullptr;
    QWidget* DatabasesPanel = nullptr;
    QWidget* AppDataPanel = nullptr;
    QWidget* LaunchOnStartupPanel = nullptr;
    QWidget* DiskUsagePanel = nullptr;
    QComboBox* UpdateCheckFrequencySelection = nullptr;
    QLineEdit* DatabasesPath = nullptr;
    QPushButton* BrowseDatabasesFolderButton = nullptr;
    QCheckBox* UseAppDataPath = nullptr;
    QCheckBox* RunApplicationAtWindowsStartup = nullptr;
    QCheckBox* DiskSpaceWarningActive = nullptr;
    QLabel* DiskSpaceWarningThresholdLabel = nullptr;
    QLineEdit* DiskSpaceWarningThreshold = nullptr;
};

} // namespace Gui
