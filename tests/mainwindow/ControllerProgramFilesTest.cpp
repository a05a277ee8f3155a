// The program's own files as the main window's controller knows them: with the project folder set to the
// application folder, links and hard links in Other to the project file, the settings file, the database and
// the log reach no server; the survey's own file beside them does.

// Before any Qt header, whose "signals" keyword is a macro.
#include "tests/support/ChildProcess.h"

#include "tests/mainwindow/ControllerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using MainWindowTest::Harness;

class ControllerProgramFilesTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        server = TestSupport::FindTestServer(GetParam());
        if (!server)
            GTEST_SKIP() << "No " << GetParam() << " test server; start one with scripts/test-servers.sh";
        tag = "ControllerProgramFiles-" + GetParam() + "-" + std::to_string(getpid());
        h.Start();
    }
    void TearDown() override {
        h.Close();
        if (server) {
            std::error_code ignored;
            fs::remove_all(server->rootDir / "Other" / tag, ignored);
        }
    }

    // What arrived below the server's Other/<tag>, by name.
    std::vector<std::string> Arrived() const {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(server->rootDir / "Other" / tag, error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::optional<TestSupport::TestServer> server;
    std::string tag;
    Harness h;
};

TEST_P(ControllerProgramFilesTest, TheProgramFolderAsTheProjectFolderSendsNoneOfTheProgramsFiles) {
    h.UseServer(*server, [](auto& parms) { parms.other_run_upload = true; });
    const std::string app = fs::path(h.AppFile("x")).parent_path().string();
    h.C().GetApplicationData().project.project_root_dir = app;
    ASSERT_TRUE(h.C().SaveCurrentProject());
    const std::string other = app + "/Other/" + tag;
    fs::create_directories(other);
    TestSupport::WriteFile(other + "/report.txt", "survey report");
    fs::create_symlink("../../Project/default.kvnproj", other + "/notes.txt");
    fs::create_symlink("../../Korvane.ini", other + "/settings.txt");
    fs::create_symlink("../../main_db.db", other + "/db.txt");
    fs::create_hard_link(h.C().GetLogFilePath(), other + "/log.txt");
    for (int tick = 0; tick < 3; ++tick) {
        h.C().AutoProcess();
        ASSERT_TRUE(h.WaitForIdle());
    }
    EXPECT_EQ(Arrived(), std::vector<std::string>{"report.txt"});
    const std::string warning = "WARN: File will not be processed because it is one of the program's own "
                                "files, which are never sent:";
    EXPECT_EQ(std::count(h.Log().begin(), h.Log().end(), warning), 4);
    for (const char* name : {"notes.txt", "settings.txt", "db.txt", "log.txt"})
        EXPECT_TRUE(h.LoggedInOrder({warning, "WARN:     " + other + "/" + name})) << name;
}

INSTANTIATE_TEST_SUITE_P(Servers, ControllerProgramFilesTest, testing::Values("FTP", "SFTP"));

} // namespace
