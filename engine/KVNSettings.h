#pragma once

#include "app/AppDefinitions.h"
#include "utils/TDateTime.h"

#include <string>
#include <vector>

namespace App {

// The application's own settings, kept in section "APPLICATION" of the settings file. A plain value.
struct KVNSettings {
    // The options dialog's record; only its update-check frequency is stored.
    ApplicationSettings app_settings;
    TDateTime last_update_check; // 0 until the first check
    bool view_log = false;
    bool verbose_logging = false;
    std::string current_project; // opened at the last exit
    std::vector<std::string> recent_projects;
};

} // namespace App
