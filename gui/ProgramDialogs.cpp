#include "gui/ProgramDialogs.h"

namespace Gui {

namespace {

// Stand-in until the program's dialogs are in.
class ProgramDialogs : public MainFormDialogs {
public:
    bool NewProject(const std::string&, App::KVNProject&) override { return false; }
    bool EditProject(App::KVNProject&) override { return false; }
    bool EditOptions(App::ApplicationSettings&) override { return false; }
    void ScheduledUpdateCheck(int&, TDateTime&) override {}
    void ManualUpdateCheck() override {}
    void ShowAbout(const std::string&, const std::string&, int) override {}
};

} // namespace

std::unique_ptr<MainFormDialogs> MakeProgramDialogs(QWidget*) {
    return std::make_unique<ProgramDialogs>();
}

} // namespace Gui
