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
    explicit ProgramDialogs(QWidget* mainForm) : mainForm(mainForm) {}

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

    void ScheduledUpdateCheck(int& frequency, TDateTime& lastCheck) override {
        App::WebUpdateManager(Utils::GetProductName()).ScheduledCheck(frequency, lastCheck);
    }

    void ManualUpdateCheck() override { App::WebUpdateManager(Utils::GetProductName()).ManualCheck(); }

    void ShowAbout(const std::string& caption, const std::string& title, int buildDate) override {
        ShowAboutBox(caption, App::AboutInfo{title, buildDate});
    }

private:
    QWidget* const mainForm;
};

} // namespace

std::unique_ptr<MainFormDialogs> MakeProgramDialogs(QWidget* mainForm) {
    return std::make_unique<ProgramDialogs>(mainForm);
}

} // namespace Gui
