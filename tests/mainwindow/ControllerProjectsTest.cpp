// The controller's start-up and project commands on a fresh application folder, checked on the files it
// writes: the settings file, the project files, the database (read with the sqlite3 shell) and the log file.

#include "app/IniSettings.h"
#include "engine/KVNProjectManager.h"
#include "tests/mainwindow/ControllerHarness.h"
#include "tests/support/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using MainWindowTest::Harness;

std::string ProjectFile(const Harness& h, const std::string& name) {
    return h.AppFile("Project/" + name + ".kvnproj");
}

std::string SettingsValue(const Harness& h, const std::string& key) {
    App::IniSettings settings(h.SettingsFile(), true);
    return settings.ReadString("APPLICATION", key, "<missing>");
}

std::string ProjectRows(const Harness& h) {
    return TestSupport::Shell(h.AppFile("main_db.db"),
                              "select project_name from upload_project order by id;");
}

TEST(ControllerStartTest, FirstStartMakesSettingsDatabaseDefaultProjectLogAndVersionedCopy) {
    Harness h(true);
    h.Start();
    EXPECT_TRUE(fs::exists(h.SettingsFile()));
    EXPECT_TRUE(fs::is_regular_file(ProjectFile(h, "default")));
    EXPECT_EQ(ProjectRows(h), "default\n");
    EXPECT_EQ(fs::file_size(h.AppFile("Korvane.1.11")), fs::file_size("/proc/self/exe"));
    EXPECT_EQ(h.dialogs.scheduledChecks, 1);
    EXPECT_EQ(h.view.projectsLoaded, 1);
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_TRUE(h.LoggedInOrder({"Korvane started.", "Logging to: " + h.AppFile("_kvn_log.txt"), "",
                                 "Loaded project: \"default\".", "Project settings:", ""}));
    // The same lines reach the log file beside the program.
    const std::string logFile = TestSupport::ReadFile(h.AppFile("_kvn_log.txt"));
    EXPECT_NE(logFile.find(" : Korvane started.\r\n"), std::string::npos);
    EXPECT_NE(logFile.find(" : Loaded project: \"default\".\r\n"), std::string::npos);
    h.Close();
    EXPECT_EQ(SettingsValue(h, "current_project"), "default");
}

// A project named in the settings that is gone gives the default project without a word; one that exists
// is opened again at the next start.
TEST(ControllerStartTest, NextStartOpensTheSettingsProjectOrFallsBackToDefaultSilently) {
    Harness h;
    h.dialogs.projectAnswer = App::KVNProject{};
    h.dialogs.projectAnswer->project_root_dir = "/srv/survey";
    h.Start();
    ASSERT_TRUE(h.C().NewProject("North"));
    h.Close();
    EXPECT_EQ(SettingsValue(h, "current_project"), "North");

    h.Start();
    EXPECT_EQ(h.C().GetProject().name, "North");
    EXPECT_EQ(h.C().GetProject().project_root_dir, "/srv/survey");
    h.Close();

    fs::remove(ProjectFile(h, "North"));
    h.Start();
    EXPECT_EQ(h.C().GetProject().name, "default");
    EXPECT_TRUE(h.boxes.shown.empty());
}

TEST(ControllerStartTest, LoadingAProjectLogsItsSettings) {
    Harness h;
    h.Start();
    App::KVNProject project;
    project.name = "Lines";
    project.project_root_dir = "/data/x";
    project.process_parms.p2_run_line_list_upload = true;
    project.process_parms.p2_line_list_file_path = "/data/x/P2/ll.csv";
    project.process_parms.retry_failed_uploads = true;
    project.process_parms.num_upload_failures_allowed = 5;
    h.C().LoadProject(project);
    EXPECT_TRUE(h.LoggedInOrder({
        "Loaded project: \"Lines\".",
        "Project settings:",
        "",
        "    Project folder:               /data/x",
        "    Delete intermediate files:    Off",
        "    Upload P2:                    Off",
        "    Zip P2:                       Off",
        "    Upload P2 line list:          On",
        "    P2 line list file path:        /data/x/P2/ll.csv",
        "    Upload P1:                    On",
        "    Zip P1:                       Off",
        "    P1 data compression:          Off",
        "    Upload SPS:                   Off",
        "    Zip SPS:                      Off",
        "    Upload other files:           Off",
        "    Retry failed uploads:         On",
        "    Num retries:                  5",
        "",
    }));
}

TEST(ControllerStartTest, OptionsAboutAndUpdateChecksWriteTheSettings) {
    Harness h;
    h.dialogs.scheduledCheckSets = TDateTime::Encode(2026, 5, 1, 8, 30);
    h.Start();
    EXPECT_EQ(SettingsValue(h, "last_update_check"), "2026-05-01T08:30:00.000Z");

    App::ApplicationSettings never;
    never.updateCheckFrequency = 4;
    h.dialogs.optionsAnswer = never;
    h.C().ShowOptions();
    EXPECT_EQ(SettingsValue(h, "update_check_frequency"), "4");

    h.C().CheckForUpdatesNow();
    EXPECT_EQ(h.dialogs.manualChecks, 1);
    EXPECT_NE(SettingsValue(h, "last_update_check"), "2026-05-01T08:30:00.000Z");

    h.C().ShowAbout();
    EXPECT_EQ(h.dialogs.shown.back(), "About Brell - Korvane - 1.11 Korvane 46240");
}

// Each project command with the answer the user gives in its dialog, checked on the project files.
struct ProjectCase {
    const char* label;
    std::function<bool(Gui::MainFormController&)> command;
    bool answerOk;
    bool result;
    std::string current;
    std::vector<std::string> projects;
    std::string box; // the one box shown, or "" for none
    std::string logged;
};

class ControllerProjectCommandTest : public testing::TestWithParam<ProjectCase> {};

TEST_P(ControllerProjectCommandTest, ChangesTheProjectFilesAsTheUserAnswered) {
    const ProjectCase& c = GetParam();
    Harness h;
    h.Start();
    App::KVNProject other;
    other.name = "Other";
    ASSERT_TRUE(App::KVNProjectManager(h.AppFile("Project")).CreateProject(other));
    if (c.answerOk) {
        h.dialogs.projectAnswer = App::KVNProject{};
        h.dialogs.projectAnswer->project_root_dir = "/survey/new";
    }
    EXPECT_EQ(c.command(h.C()), c.result);
    EXPECT_EQ(h.C().GetProject().name, c.current);
    EXPECT_EQ(h.C().ListProjects(), c.projects);
    if (c.box.empty())
        EXPECT_TRUE(h.boxes.shown.empty());
    else
        EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_TRUE(h.Logged(c.logged)) << c.logged;
}

const ProjectCase ProjectCases[] = {
    {"NewProject",
     [](auto& c) { return c.NewProject("Survey"); },
     true,
     true,
     "Survey",
     {"default", "Other", "Survey"},
     "",
     "Loaded project: \"Survey\"."},
    {"NewCancelled",
     [](auto& c) { return c.NewProject("Survey"); },
     false,
     false,
     "default",
     {"default", "Other"},
     "",
     "Project creation cancelled."},
    {"NewTaken",
     [](auto& c) { return c.NewProject("Other"); },
     true,
     false,
     "default",
     {"default", "Other"},
     "A project called \"Other\" already exists, please choose a different name.",
     "Loaded project: \"default\"."},
    {"NewBadName",
     [](auto& c) { return c.NewProject("../x"); },
     true,
     false,
     "default",
     {"default", "Other"},
     "A project name cannot contain \"/\" or \"\\\".",
     "Loaded project: \"default\"."},
    {"Open",
     [](auto& c) { return c.OpenProject("Other"); },
     false,
     true,
     "Other",
     {"default", "Other"},
     "",
     "Opening project: \"Other\"."},
    {"OpenMissing",
     [](auto& c) { return c.OpenProject("Gone"); },
     false,
     false,
     "default",
     {"default", "Other"},
     "There is no project called \"Gone\".",
     "Loaded project: \"default\"."},
    {"SaveAs",
     [](auto& c) { return c.SaveProjectAs("Copy"); },
     false,
     true,
     "Copy",
     {"Copy", "default", "Other"},
     "",
     "Saving project as: \"Copy\"."},
    {"SaveAsTaken",
     [](auto& c) { return c.SaveProjectAs("Other"); },
     false,
     false,
     "default",
     {"default", "Other"},
     "A project called \"Other\" already exists, please choose a different name.",
     "Loaded project: \"default\"."},
    {"DeleteAsksFirst",
     [](auto& c) { return c.DeleteProject("Other"); },
     false,
     false,
     "default",
     {"default", "Other"},
     "Do you want to delete the project \"Other\"?\n\nIts project file is removed; what it has sent stays on the "
     "server.",
     "Loaded project: \"default\"."},
    {"DeleteCurrent",
     [](auto& c) { return c.DeleteProject("default"); },
     false,
     false,
     "default",
     {"default", "Other"},
     "Cannot delete the current project, please load another project first.",
     "Loaded project: \"default\"."},
    {"DeleteMissing",
     [](auto& c) { return c.DeleteProject("Gone"); },
     false,
     false,
     "default",
     {"default", "Other"},
     "There is no project called \"Gone\".",
     "Loaded project: \"default\"."},
};

INSTANTIATE_TEST_SUITE_P(Commands, ControllerProjectCommandTest, testing::ValuesIn(ProjectCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Project, Delete asks first, naming the project: No keeps it, Yes removes its project file.
TEST(ControllerProjectTest, DeleteRemovesTheProjectOnlyOnYes) {
    Harness h;
    h.Start();
    ASSERT_TRUE(h.C().SaveProjectAs("Other"));
    ASSERT_TRUE(h.C().OpenProject("default"));
    h.boxes.Answer(Gui::IDNO);
    EXPECT_FALSE(h.C().DeleteProject("Other"));
    EXPECT_TRUE(fs::exists(ProjectFile(h, "Other")));
    h.boxes.Answer(Gui::IDYES);
    EXPECT_TRUE(h.C().DeleteProject("Other"));
    EXPECT_FALSE(fs::exists(ProjectFile(h, "Other")));
    ASSERT_EQ(h.boxes.shown.size(), 2u);
    EXPECT_EQ(h.boxes.shown[0].buttons, Gui::MB_YESNO);
    EXPECT_EQ(h.boxes.shown[0].text, h.boxes.shown[1].text);
    EXPECT_TRUE(h.boxes.shown[0].text.starts_with("Do you want to delete the project \"Other\"?"));
    EXPECT_TRUE(h.Logged("Project deleted: \"Other\"."));
}

TEST(ControllerProjectTest, EditRewritesTheProjectFileAndCancelKeepsIt) {
    Harness h;
    h.Start();
    h.C().EditProject();
    EXPECT_TRUE(h.Logged("Project edit cancelled."));

    h.dialogs.projectAnswer = App::KVNProject{};
    h.dialogs.projectAnswer->project_root_dir = "/survey/edited";
    h.dialogs.projectAnswer->process_parms.sps_run_upload = true;
    h.C().EditProject();
    EXPECT_TRUE(h.LoggedInOrder({"Project edit complete: \"default\".", "Loaded project: \"default\"."}));
    App::KVNProject read;
    ASSERT_TRUE(App::KVNProjectManager(h.AppFile("Project")).OpenProject("default", read));
    EXPECT_EQ(read.project_root_dir, "/survey/edited");
    EXPECT_TRUE(read.process_parms.sps_run_upload);
    EXPECT_EQ(h.C().GetProject(), read);
}

// A project file that cannot be written: the edit is reported, and its values stay in memory.
TEST(ControllerProjectTest, AProjectFileThatCannotBeRewrittenIsReported) {
    Harness h;
    h.Start();
    fs::remove(ProjectFile(h, "default"));
    fs::create_directory(ProjectFile(h, "default"));
    h.dialogs.projectAnswer = App::KVNProject{};
    h.dialogs.projectAnswer->project_root_dir = "/survey/kept";
    h.C().EditProject();
    EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{"Unable to edit project: \"default\"."});
    EXPECT_EQ(h.C().GetProject().project_root_dir, "/survey/kept");
}

} // namespace
