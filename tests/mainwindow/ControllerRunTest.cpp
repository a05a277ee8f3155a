// Upload runs through the controller against the loopback FTP and SFTP servers: the auto-process ticks, the
// engine's callbacks reaching the view, Stop with either answer, project changes refused during a run, a
// database that refuses writes in the middle of a run, and the window closed while a file is being sent.
// What arrived is checked in the server's own folders with sha256sum.

// Before any Qt header, whose "signals" keyword is a macro.
#include "tests/support/ChildProcess.h"

#include "app/Dispatcher.h"
#include "tests/mainwindow/ControllerHarness.h"
#include "tests/support/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Domain::ToInt;
using Domain::UploadStatus;
using MainWindowTest::Harness;
using AutoProcessResult = Gui::MainFormController::AutoProcessResult;

constexpr char Banner[] = "========================";

std::string Sha256Sum(const std::string& path) {
    const auto result = TestSupport::RunCommand("sha256sum -- " + TestSupport::ShellQuote(path));
    return result.exitCode == 0 ? result.output.substr(0, 64) : "";
}

class ControllerRunTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        server = TestSupport::FindTestServer(GetParam());
        if (!server)
            GTEST_SKIP() << "No " << GetParam() << " test server; start one with scripts/test-servers.sh";
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        tag = std::string(test->name()).substr(0, std::string(test->name()).find('/')) + "-" +
              std::to_string(getpid());
        h.Start();
    }
    void TearDown() override {
        h.Close();
        RemoveRemote();
    }

    // A file of the survey whose name carries the test's tag; returns its full path.
    std::string Survey(const std::string& folder, const std::string& stem, const std::string& extension,
                       const std::string& content) {
        const std::string name = stem + "_" + tag + extension;
        names.push_back(folder + "/" + name);
        return h.WriteSurveyFile(folder + "/" + name, content);
    }
    std::string Remote(const std::string& relative) const { return server->LocalPath(relative).string(); }
    // Nothing of the test's files lies on the server, not even under a temporary name.
    bool ServerHasNothing() const {
        for (const std::string& name : names) {
            for (const std::string& remote : {RemoteName(name), RemoteName(name) + ".~uploading"}) {
                if (fs::exists(Remote(remote)) || fs::exists(Remote(remote + ".cs.txt")))
                    return false;
            }
        }
        return true;
    }
    // P1 files go to the login folder's P1; other files below "/" with their path in the project.
    static std::string RemoteName(const std::string& relative) {
        return relative.starts_with("Other/") ? "/" + relative : relative;
    }
    void ExpectOnServer(const std::string& relative, bool checksum) {
        SCOPED_TRACE(relative);
        const std::string copy = Remote(RemoteName(relative));
        EXPECT_EQ(Sha256Sum(copy), Sha256Sum(h.SurveyRoot() + "/" + relative));
        if (checksum) {
            EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), Sha256Sum(copy) + "\n");
        }
    }
    int StatusOf(const std::string& path) { return MainWindowTest::RowOf(h.C(), path).upload_status; }
    void RemoveRemote() {
        std::error_code ignored;
        for (const std::string& name : names) {
            for (const std::string& remote : {RemoteName(name), RemoteName(name) + ".~uploading"}) {
                fs::remove(Remote(remote), ignored);
                fs::remove(Remote(remote + ".cs.txt"), ignored);
            }
        }
    }

    std::optional<TestSupport::TestServer> server;
    std::string tag;
    std::vector<std::string> names;
    Harness h;
};

// Two ticks of the timer: the first pass finds the files, the second queues them and starts the run, which
// uploads each file with its checksum file while the view follows.
TEST_P(ControllerRunTest, AutoProcessTicksQueueAndUploadEveryFile) {
    h.UseServer(*server, [](auto& parms) { parms.p1_run_upload = parms.other_run_upload = true; });
    const std::string p1 = Survey("P1", "line", ".p190", std::string(300'000, 'R'));
    const std::string other = Survey("Other", "notes", ".txt", "the observer's notes\n");
    EXPECT_EQ(h.C().AutoProcess(), AutoProcessResult::NewFilesWatched);
    EXPECT_TRUE(h.Logged("Found new file, this will be monitored for size changes:"));
    EXPECT_EQ(h.C().AutoProcess(), AutoProcessResult::FilesToProcess);
    EXPECT_TRUE(h.C().IsProcessing());
    EXPECT_EQ(h.view.started, 1);
    EXPECT_EQ(h.C().AutoProcess(), AutoProcessResult::NothingNew);
    ASSERT_TRUE(h.WaitForIdle());

    EXPECT_EQ(h.view.finished, 1);
    EXPECT_GE(h.view.filesChanged, 4);
    EXPECT_GT(h.view.progressCleared, 0);
    EXPECT_TRUE(std::any_of(h.view.progress.begin(), h.view.progress.end(),
                            [](const auto& shown) { return shown.text.starts_with("Uploading file: "); }));
    EXPECT_EQ(StatusOf(p1), ToInt(UploadStatus::Processed));
    EXPECT_EQ(StatusOf(other), ToInt(UploadStatus::Processed));
    EXPECT_EQ(h.C().CountProcessed(), 2);
    ExpectOnServer(names[0], true);
    ExpectOnServer(names[1], false);
    EXPECT_TRUE(h.LoggedInOrder({Banner, "File processing complete", Banner}));
    EXPECT_TRUE(h.boxes.shown.empty());
}

// The Stop button's question: Yes cancels the file being sent (which goes back to Pending and leaves nothing
// on the server), No lets it finish; either way the run ends after it, and nothing says it stopped by fault.
TEST_P(ControllerRunTest, StopCancelsTheCurrentFileOrLetsItFinish) {
    for (const bool letFinish : {false, true}) {
        SCOPED_TRACE(letFinish ? "let finish" : "cancel");
        h.UseServer(*server, [](auto& parms) { parms.p1_run_upload = true; });
        const std::string a = Survey("P1", letFinish ? "a2" : "a1", ".p190", std::string(200'000, 'a'));
        const std::string b = Survey("P1", letFinish ? "b2" : "b1", ".p190", std::string(1000, 'b'));
        fs::last_write_time(b, fs::last_write_time(a) + std::chrono::minutes(1));
        h.C().AddChosenFiles({a, b});
        h.C().ProcessFiles(true);
        ASSERT_TRUE(h.C().IsProcessing());
        h.C().Stop(letFinish);
        ASSERT_TRUE(h.WaitForIdle());
        EXPECT_TRUE(h.Logged("Stopping file processing"));
        EXPECT_EQ(StatusOf(b), ToInt(UploadStatus::Pending));
        if (letFinish) {
            EXPECT_EQ(StatusOf(a), ToInt(UploadStatus::Processed));
            ExpectOnServer(names[names.size() - 2], true);
        } else {
            EXPECT_EQ(StatusOf(a), ToInt(UploadStatus::Pending));
            EXPECT_TRUE(ServerHasNothing());
        }
        h.C().ClearPending();
    }
    EXPECT_EQ(h.view.finished, 2);
    EXPECT_EQ(h.view.runStatus, "");
}

// The run books its files in the current project: no command may replace or edit it meanwhile.
TEST_P(ControllerRunTest, ProjectChangesAreRefusedWhileARunIsGoing) {
    h.UseServer(*server, [](auto& parms) { parms.p1_run_upload = true; });
    const App::KVNProject before = h.C().GetProject();
    ASSERT_TRUE(h.C().SaveProjectAs("Second"));
    ASSERT_TRUE(h.C().OpenProject("default"));
    h.C().AddChosenFiles({Survey("P1", "c", ".p190", "data")});
    h.C().ProcessFiles(true);
    ASSERT_TRUE(h.C().IsProcessing());
    h.dialogs.projectAnswer = App::KVNProject{};
    EXPECT_FALSE(h.C().NewProject("Third"));
    EXPECT_FALSE(h.C().OpenProject("Second"));
    EXPECT_FALSE(h.C().SaveProjectAs("Fourth"));
    h.C().EditProject();
    const std::string refusal =
        "Files are being processed: please stop the processing before changing the project.";
    EXPECT_EQ(h.BoxTexts(), std::vector<std::string>(4, refusal));
    EXPECT_TRUE(h.dialogs.shown.empty());
    EXPECT_EQ(h.C().GetProject(), before);
    h.boxes.Answer(Gui::IDYES);
    EXPECT_TRUE(h.C().DeleteProject("Second"));
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_EQ(h.C().CountProcessed(), 1);
}

// Another program takes the database in the middle of a run: the writes that fail are logged, the run ends
// instead of sending a file again and again, nothing reaches the event loop, and the next run completes.
TEST_P(ControllerRunTest, ADatabaseThatRefusesWritesMidRunEndsTheRunAndTheNextOneCompletes) {
    h.UseServer(*server, [](auto& parms) { parms.p1_run_upload = true; });
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(Survey("P1", "d" + std::to_string(i), ".p190", std::string(50'000 + i, 'd')));
        fs::last_write_time(paths.back(), fs::last_write_time(paths[0]) + std::chrono::minutes(i));
    }
    h.C().AddChosenFiles(paths);
    h.C().ProcessFiles(true);
    ASSERT_TRUE(App::WaitUntil([&] { return StatusOf(paths[0]) == ToInt(UploadStatus::Processed); },
                               std::chrono::seconds(60)));
    {
        TestSupport::ShellSession other(h.AppFile("main_db.db"));
        other.Run("begin immediate; update upload_file set err_msg = err_msg where 0;");
        ASSERT_TRUE(h.WaitForIdle());
    }
    EXPECT_EQ(h.view.finished, 1);
    EXPECT_TRUE(std::any_of(h.Log().begin(), h.Log().end(),
                            [](const std::string& line) { return line.starts_with("WARN: "); }));
    EXPECT_TRUE(h.view.runStatus.starts_with("The database refused to take the next file for processing ("))
        << h.view.runStatus;
    h.C().ProcessFiles(true);
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_EQ(h.view.runStatus, "");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(StatusOf(paths[i]), ToInt(UploadStatus::Processed)) << paths[i];
        ExpectOnServer(names[i], true);
    }
}

// The server cannot be used: nothing listens at its port (a stopped server), or it refuses the login. The run
// ends at the first file, which stays Pending with the reason as its error text, and the view is told why:
// with a box for a run started by hand, never for the timer's. A later run that gets through clears it.
TEST_P(ControllerRunTest, ARunTheServerHoldsUpSaysWhyUntilALaterRunGetsThrough) {
    struct Case {
        const char* label;
        std::function<void(App::FTPConnectionDetails&)> spoil;
        const char* error; // how the row's error text begins
    };
    const Case cases[] = {
        {"stopped server", [](auto& details) { details.port = TestSupport::ClosedPort(); },
         "Unable to reach the server"},
        {"login refused", [](auto& details) { details.pwd = "not the password"; },
         "The server refused the login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        h.UseServer(*server, [](auto& parms) { parms.p1_run_upload = true; });
        const std::string a = Survey("P1", std::string("held_") + c.label[0], ".p190", "first line\n");
        const std::string b = Survey("P1", std::string("behind_") + c.label[0], ".p190", "second line\n");
        fs::last_write_time(b, fs::last_write_time(a) + std::chrono::minutes(1));
        h.C().AddChosenFiles({a, b});
        App::FTPConnectionDetails& details = h.C().GetApplicationData().project.ftp_connection.details;
        const App::FTPConnectionDetails good = details;
        c.spoil(details);
        for (const bool byHand : {true, false}) {
            h.view.runStatus.clear();
            if (byHand)
                h.C().ProcessFiles(true);
            else
                EXPECT_EQ(h.C().AutoProcess(), AutoProcessResult::FilesToProcess);
            ASSERT_TRUE(h.WaitForIdle());
            const std::string opening =
                std::string(c.error) + ": Unable to open " + GetParam() + " connection";
            EXPECT_EQ(h.view.runStatus.substr(0, opening.size()), opening);
            EXPECT_EQ(h.view.runStatusTold, byHand);
            const Domain::UploadFile row = MainWindowTest::RowOf(h.C(), a);
            EXPECT_EQ(row.upload_status, ToInt(UploadStatus::Pending));
            EXPECT_EQ(row.num_failed_uploads, 0);
            EXPECT_TRUE(row.err_msg.starts_with(c.error)) << row.err_msg;
            EXPECT_EQ(StatusOf(b), ToInt(UploadStatus::Pending));
        }
        // Editing the project (to mend its connection, say) does not make the reason go.
        h.dialogs.projectAnswer = h.C().GetProject();
        h.C().EditProject();
        EXPECT_TRUE(h.view.runStatus.starts_with(c.error)) << h.view.runStatus;
        details = good;
        h.C().ProcessFiles(true);
        ASSERT_TRUE(h.WaitForIdle());
        EXPECT_EQ(h.view.runStatus, "");
        EXPECT_EQ(MainWindowTest::RowOf(h.C(), a).err_msg, "");
        ExpectOnServer(names[names.size() - 2], true);
        ExpectOnServer(names.back(), true);
    }
    EXPECT_TRUE(h.boxes.shown.empty()); // the window raises the box, once
}

// The program is killed (SIGKILL, in a child process) while it sends a file: the file is left Processing.
// The next start puts it back in the queue, and its run sends it whole.
TEST_P(ControllerRunTest, AFileWhoseProgramWasKilledMidUploadIsQueuedAgainAtTheNextStart) {
    h.UseServer(*server, [](auto& parms) { parms.other_run_upload = true; });
    const std::string big = Survey("Other", "killed", ".bin", "");
    TestSupport::WriteNoiseFile(big, 256 << 20);
    h.C().AddChosenFiles({big});
    {
        TestSupport::ChildProcess child([&](const std::function<void()>& signal) {
            h.C().ProcessFiles(true);
            if (!App::WaitUntil([&] { return h.view.ShownBetween("Uploading file: "); },
                                std::chrono::seconds(60)))
                return 1;
            signal();
            App::WaitUntil([] { return false; }, std::chrono::seconds(120));
            return 2;
        });
        ASSERT_TRUE(child.WaitForSignal(std::chrono::seconds(90)));
        child.Kill();
    }
    EXPECT_EQ(TestSupport::Shell(h.AppFile("main_db.db"), "select upload_status from upload_file;"), "1\n");
    h.Close();
    h.Start();
    EXPECT_EQ(StatusOf(big), ToInt(UploadStatus::Pending));
    EXPECT_TRUE(
        h.LoggedInOrder({"Files left in processing by an interrupted run are queued again:", "    " + big}));
    h.C().ProcessFiles(true);
    ASSERT_TRUE(h.WaitForIdle());
    EXPECT_EQ(StatusOf(big), ToInt(UploadStatus::Processed));
    ExpectOnServer(names[0], false);
}

// Closing the window while a file is being sent: the controller cancels the send, serves the worker until it
// has cleaned up, and writes the settings; the file is back in the queue for the next start.
TEST_P(ControllerRunTest, ClosingDuringAnUploadLeavesNothingHalfWritten) {
    h.UseServer(*server, [](auto& parms) { parms.other_run_upload = true; });
    const std::string big = Survey("Other", "big", ".bin", "");
    TestSupport::WriteNoiseFile(big, 128 << 20);
    h.C().AddChosenFiles({big});
    h.C().ProcessFiles(true);
    ASSERT_TRUE(
        App::WaitUntil([&] { return h.view.ShownBetween("Uploading file: "); }, std::chrono::seconds(60)));
    h.Close();
    EXPECT_TRUE(ServerHasNothing());
    EXPECT_EQ(TestSupport::Shell(h.AppFile("main_db.db"), "select upload_status from upload_file;"), "0\n");
    EXPECT_TRUE(h.Logged("Stopping file processing"));
    EXPECT_NE(TestSupport::ReadFile(h.SettingsFile()).find("current_project=default"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, ControllerRunTest, testing::Values("FTP", "SFTP"),
                         [](const auto& info) { return info.param; });

} // namespace
