#pragma once

#include "engine/KVNProject.h"
#include "engine/KVNSettings.h"

#include <string>

namespace App {

// The current project and the settings record: the one data object the main window's controller owns and
// the engine reads through a reference. Not thread-safe.
class ApplicationData {
public:
    // An empty settingsPath means the default settings file.
    explicit ApplicationData(std::string settingsPath = {});

    void LoadSettings();
    // False when the settings file could not be written.
    bool SaveSettings() const;
    // Writes only settings.current_project.
    bool SaveCurrentProjectName() const;

    const std::string& GetSettingsPath() const { return settingsPath; }

    KVNProject project;
    KVNSettings settings;

private:
    std::string settingsPath;
};

} // namespace App
