#pragma once

#include "engine/KVNSettings.h"

#include <string>

// Reads and writes section "APPLICATION" of the settings file. An empty path means the default settings
// file (App::IniSettings::DefaultPath); tests and tools pass their own. Both open the file writable, so
// reading also creates a missing file. Used on one thread at a time.
namespace App::KVNIniSettings {

// Missing or unreadable keys give the defaults of a new record: a last update check of 0 means never.
// Only the update-check frequency of app_settings is read; its databases panel is switched off, since this
// program has no databases folder, and its other members keep their values.
void Read(KVNSettings& settings, const std::string& path = {});
// False when the file could not be written.
bool Write(const KVNSettings& settings, const std::string& path = {});
// Writes current_project alone, so that a program that is killed later still starts on that project.
bool WriteCurrentProject(const KVNSettings& settings, const std::string& path = {});

} // namespace App::KVNIniSettings
