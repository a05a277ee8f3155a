#pragma once

#include <string>
#include <string_view>

// Project names become file names in the projects folder, so a name is checked where the user types it
// (Project, New and Save As) before any file is made: no name could reach outside that folder.
namespace Gui {

// Why the name cannot name a project; "" when it can (App::KVNProjectManager::IsValidName).
std::string ProjectNameProblem(std::string_view name);
// True when the name can name a project; otherwise shows the reason in a warning box.
bool CheckProjectName(std::string_view name);

} // namespace Gui
