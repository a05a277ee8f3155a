#include "engine/ApplicationData.h"

#include "engine/KVNIniSettings.h"

#include <utility>

namespace App {

ApplicationData::ApplicationData(std::string settingsPath) : settingsPath(std::move(settingsPath)) {}

void ApplicationData::LoadSettings() {
    KVNIniSettings::Read(settings, settingsPath);
}

bool ApplicationData::SaveSettings() const {
    return KVNIniSettings::Write(settings, settingsPath);
}

bool ApplicationData::SaveCurrentProjectName() const {
    return KVNIniSettings::WriteCurrentProject(settings, settingsPath);
}

} // namespace App
