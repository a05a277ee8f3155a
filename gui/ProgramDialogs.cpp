#include "gui/ProgramDialogs.h"

#include "gui/About.h"
#include "gui/ProjectEditForm.h"
#include "gui/SettingsForm.h"
#include "gui/WebUpdateForm.h"
#include "gui/WebUpdateManager.h"
#include "utils/VersionInfoUtils.h"

namespace Gui {

namespace {

class ProgramDialogs : public MainFormDialogs {
public:
    ProgramDialogs(QWidget* mainForm, App::WebUpdateSite site) : mainForm(mainForm), site(std::move(site)) {}

    bool NewProject(const std::string& name, App::KVNProject& project) override {
        TProjectEditForm form(mainForm, name);
        form.exec();
        if (!form.Accepted())
            return false;
        form.GetProject(project);
        return true;
    }

    bool EditProject(App::KVNProject& project) override {
        TProjectEditForm form(mainForm, project);
        form.exec();
        if (!form.Accepted())
            return false;
        form.GetProjectSettings(project);
        return true;
    }

    bool EditOptions(App::ApplicationSettings& settings) override {
        TSettingsForm form(mainForm, settings);
        form.exec();
        if (!form.Accepted())
            return false;
        form.GetSettings(settings);
        return true;
    }

    // The check runs on after the call; its manager stays until the next check or the end, when it is
    // cancelled and waited for.
    void ScheduledUpdateCheck(int& frequency, TDateTime& lastCheck) override {
        NewUpdateCheck().ScheduledCheck(frequency, lastCheck);
    }

    // A scheduled check still running is waited for rather than asked again.
    void ManualUpdateCheck() override {
        if (!updateCheck || !updateCheck->IsChecking())
            NewUpdateCheck();
        updateCheck->ManualCheck();
    }

    void ShowAbout(const std::string& caption, const std::string& title, int buildDate) override {
        ShowAboutBox(caption, App::AboutInfo{title, buildDate});
    }

private:
    App::WebUpdateManager& NewUpdateCheck() {
        updateCheck = std::make_unique<App::WebUpdateManager>(Utils::GetProductName(), site);
        return *updateCheck;
    }

    QWidget* const mainForm;
    const App::WebUpdateSite site;
    std::unique_ptr<App::WebUpdateManager> updateCheck;
};

} // namespace

std::unique_ptr<MainFormDialogs> MakeProgramDialogs(QWidget* mainForm, App::WebUpdateSite updateSite) {
    return std::make_unique<ProgramDialogs>(mainForm, std::move(updateSite));
}

} // namespace Gui
