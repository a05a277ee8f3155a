#include "gui/ProjectNameCheck.h"

#include "engine/KVNProjectManager.h"
#include "gui/MessageBoxes.h"

#include <algorithm>

namespace Gui {

std::string ProjectNameProblem(std::string_view name) {
    if (App::KVNProjectManager::IsValidName(name))
        return {};
    if (name.empty())
        return "Please enter a project name.";
    if (name == "." || name == "..")
        return "\"" + std::string(name) + "\" cannot be used as a project name.";
    if (std::any_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }))
        return "A project name cannot contain \"/\" or \"\\\".";
    return "A project name cannot contain control characters such as tabs or line breaks.";
}

bool CheckProjectName(std::string_view name) {
    const std::string problem = ProjectNameProblem(name);
    if (problem.empty())
        return true;
    WarningBox(problem);
    return false;
}

} // namespace Gui
