/*
 * Maps KVNSettings to the keys of one INI section through IniSettings. Read fills the record key
 * by key, falling back to a fresh record's values. Write sets every stored key and then rewrites
 * the file. WriteCurrentProject sets current_project alone, so the other keys already in the file
 * stay as they are.
 */
#include "engine/KVNIniSettings.h"

#include "app/IniSettings.h"

namespace App::KVNIniSettings {

namespace {

constexpr char Section[] = "APPLICATION";
constexpr int DefaultListCount = 100;

} // namespace

void Read(KVNSettings& settings, const std::string& path) {
    const KVNSettings defaults;
    // The false opens the file writable, as Write does; ReadProject elsewhere passes true for a
    // read-only open.
    IniSettings ini(path, false, DefaultListCount);
    // Set whatever the file holds, and Write stores no key for it.
    settings.app_settings.showDatabasesPanel = false;
    settings.app_settings.updateCheckFrequency =
        ini.ReadInteger(Section, "update_check_frequency", defaults.app_settings.updateCheckFrequency);
    // A file without the key has never seen a check, so the first start checks whatever the frequency.
    settings.last_update_check =
        ini.ReadDateTime(Section, "last_update_check", defaults.last_update_check, false);
    settings.view_log = ini.ReadBool(Section, "view_log", defaults.view_log);
    settings.verbose_logging = ini.ReadBool(Section, "verbose_logging", defaults.verbose_logging);
    settings.current_project = ini.ReadString(Section, "current_project", defaults.current_project);
    settings.recent_projects = ini.ReadStringList(Section, "recent_projects", true);
}

bool Write(const KVNSettings& settings, const std::string& path) {
    IniSettings ini(path, false, DefaultListCount);
    ini.WriteInteger(Section, "update_check_frequency", settings.app_settings.updateCheckFrequency);
    ini.WriteDateTime(Section, "last_update_check", settings.last_update_check);
    ini.WriteBool(Section, "view_log", settings.view_log);
    ini.WriteBool(Section, "verbose_logging", settings.verbose_logging);
    ini.WriteString(Section, "current_project", settings.current_project);
    ini.WriteStringList(Section, "recent_projects", settings.recent_projects, true);
    // IsOk is tested first, so a file that could not be opened is never rewritten and the call
    // gives false.
    return ini.IsOk() && ini.UpdateFile();
}

bool WriteCurrentProject(const KVNSettings& settings, const std::string& path) {
    IniSettings ini(path, false, DefaultListCount);
    ini.WriteString(Section, "current_project", settings.current_project);
    return ini.IsOk() && ini.UpdateFile();
}

} // namespace App::KVNIniSettings
