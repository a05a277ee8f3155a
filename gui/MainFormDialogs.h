#pragma once

#include "app/AppDefinitions.h"
#include "engine/KVNProject.h"
#include "utils/TDateTime.h"

#include <string>

namespace Gui {

// The dialogs that the main window's controller opens, each modal. The program shows the real ones; tests
// answer through a fake. GUI thread only.
class MainFormDialogs {
public:
    virtual ~MainFormDialogs() = default;

    // The project dialog for a new project called `name`; on OK true, with `project` filled from the form.
    virtual bool NewProject(const std::string& name, App::KVNProject& project) = 0;
    // The project dialog on `project`; on OK true, with the form's values written into `project`.
    virtual bool EditProject(App::KVNProject& project) = 0;
    // The options dialog on `settings`; on OK true, with the values written back.
    virtual bool EditOptions(App::ApplicationSettings& settings) = 0;
    // The check for a new version due at start-up; it may change both values. It returns at once and runs
    // on in the background: the window is free meanwhile, and a question comes only when it ends.
    virtual void ScheduledUpdateCheck(int& frequency, TDateTime& lastCheck) = 0;
    // The check the user asked for: it shows that it is checking, can be cancelled, and returns when the user
    // has had the answer.
    virtual void ManualUpdateCheck() = 0;
    // buildDate: days since 1899-12-30; below 1 means none.
    virtual void ShowAbout(const std::string& caption, const std::string& title, int buildDate) = 0;
};

} // namespace Gui
