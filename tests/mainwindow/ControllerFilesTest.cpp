// The controller's file lists and their commands, checked in the database with the sqlite3 shell: files the
// user chooses, the list commands acting on the rows selected when they started, the checks before a run,
// and database failures at every entry point.

// Before any Qt header, whose "signals" keyword is a macro.
#include "tests/support/ChildProcess.h"

#include "tests/mainwindow/ControllerHarness.h"
#include "tests/support/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using MainWindowTest::Harness;

// A fixed moment plus minutes, so that the queue's order by modified date is the test's.
void SetMinute(const std::string& path, int minute) {
    static const auto base =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::last_write_time(path, base + std::chrono::minutes(minute));
}

class ControllerFilesTest : public testing::Test {
protected:
    void SetUp() override {
        h.Start();
        h.C().GetApplicationData().project.project_root_dir = h.SurveyRoot();
    }

    std::string Db() const { return h.AppFile("main_db.db"); }
    // "name|status|failures" for every row, by name.
    std::string Rows() const {
        return TestSupport::Shell(Db(), "select replace(path, '" + h.SurveyRoot() +
                                            "/', '') || '|' || upload_status || '|' || num_failed_uploads "
                                            "from upload_file order by path;");
    }
    void Sql(const std::string& sql) { TestSupport::Shell(Db(), sql); }

    // Files written below the survey root a minute apart, in the order given, and queued by the user.
    std::vector<std::string> Choose(const std::vector<std::string>& names, int firstMinute = 0) {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(h.WriteSurveyFile(name, "content of " + name));
            SetMinute(paths.back(), firstMinute++);
        }
        h.C().AddChosenFiles(paths);
        return paths;
    }
    std::int32_t IdOf(const std::string& name) { return MainWindowTest::RowOf(h.C(), Path(name)).id; }
    std::string Path(const std::string& name) const { return h.SurveyRoot() + "/" + name; }

    Harness h;
};

TEST_F(ControllerFilesTest, ChosenFilesAreQueuedWithTheirTypeSizeAndTime) {
    h.C().GetApplicationData().project.process_parms.p2_line_list_file_path = Path("P2/lines.csv");
    fs::create_directories(Path("Other/folder"));
    Choose({"P1/a.P190", "P2/b.p294", "SPS/c.s", "P2/lines.csv", "Other/d.txt"});
    h.C().AddChosenFiles({Path("Other/folder"), Path("Other/missing.txt")});
    EXPECT_EQ(
        TestSupport::Shell(Db(), "select replace(path, '" + h.SurveyRoot() +
                                     "/', '') || '|' || upload_file_type || '|' || size || '|' || "
                                     "upload_status from upload_file order by modified_date;"),
        "P1/a.P190|2|20|0\nP2/b.p294|1|20|0\nSPS/c.s|3|18|0\nP2/lines.csv|5|23|0\nOther/d.txt|4|22|0\n");
    EXPECT_TRUE(h.boxes.shown.empty());
    EXPECT_EQ(h.C().CountNotProcessed(), 5);
    EXPECT_EQ(h.C().GetNotProcessedAt(1).DisplayName(), "b.p294");
    EXPECT_EQ(h.C().GetNotProcessedAt(5).id, 0);
}

// Files chosen again after they were processed: one question for all of them; a re-queued file keeps its
// failure count.
class RequeueQuestionTest : public ControllerFilesTest, public testing::WithParamInterface<int> {};

TEST_P(RequeueQuestionTest, AsksOnceAndRequeuesOnlyOnYes) {
    Choose({"P1/a.p190", "P1/b.p190"});
    Sql("update upload_file set upload_status = 3, num_failed_uploads = 2;");
    h.boxes.Answer(GetParam());
    Choose({"P1/a.p190", "P1/b.p190", "P1/c.p190"}, 10);
    ASSERT_EQ(h.BoxTexts(), std::vector<std::string>{
                                "2 files have already been processed, do you wish to process them again?"});
    EXPECT_EQ(h.boxes.shown[0].buttons, Gui::MB_YESNO);
    if (GetParam() == Gui::IDYES)
        EXPECT_EQ(Rows(), "P1/a.p190|0|2\nP1/b.p190|0|2\nP1/c.p190|0|0\n");
    else
        EXPECT_EQ(Rows(), "P1/a.p190|3|2\nP1/b.p190|3|2\nP1/c.p190|0|0\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, RequeueQuestionTest, testing::Values(Gui::IDYES, Gui::IDNO),
                         [](const auto& info) { return info.param == Gui::IDYES ? "Yes" : "No"; });

// Each command takes the ids the user selected; a row added in front of them meanwhile (which moves every
// position) and ids no longer in the command's list change nothing else.
struct ListCommandCase {
    const char* label;
    std::function<void(Gui::MainFormController&, const std::vector<std::int32_t>&)> command;
    std::vector<std::string> selected;
    std::string rows;
};

class ListCommandTest : public ControllerFilesTest, public testing::WithParamInterface<ListCommandCase> {};

TEST_P(ListCommandTest, ActsOnTheSelectedRowsById) {
    const ListCommandCase& c = GetParam();
    Choose({"P1/q1.p190", "P1/q2.p190", "P1/h1.p190", "P1/h2.p190"}, 10);
    Sql("update upload_file set upload_status = 3, num_failed_uploads = 2 where path like '%/h%';");
    std::vector<std::int32_t> ids;
    for (const std::string& name : c.selected)
        ids.push_back(IdOf(name));
    Choose({"P1/a0.p190"}, 0);
    c.command(h.C(), ids);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_TRUE(h.boxes.shown.empty());
}

const ListCommandCase ListCommandCases[] = {
    {"RemovePending",
     [](auto& c, const auto& ids) { c.RemovePending(ids); },
     {"P1/q2.p190", "P1/h1.p190"},
     "P1/a0.p190|0|0\nP1/h1.p190|3|2\nP1/h2.p190|3|2\nP1/q1.p190|0|0\n"},
    {"DoNotUpload",
     [](auto& c, const auto& ids) { c.DoNotUpload(ids); },
     {"P1/q1.p190", "P1/q2.p190"},
     "P1/a0.p190|0|0\nP1/h1.p190|3|2\nP1/h2.p190|3|2\nP1/q1.p190|4|0\nP1/q2.p190|4|0\n"},
    {"RemoveHistory",
     [](auto& c, const auto& ids) { c.RemoveHistory(ids); },
     {"P1/h2.p190", "P1/q1.p190"},
     "P1/a0.p190|0|0\nP1/h1.p190|3|2\nP1/q1.p190|0|0\nP1/q2.p190|0|0\n"},
    {"ProcessAgain",
     [](auto& c, const auto& ids) { c.ProcessAgain(ids); },
     {"P1/h1.p190"},
     "P1/a0.p190|0|0\nP1/h1.p190|0|0\nP1/h2.p190|3|2\nP1/q1.p190|0|0\nP1/q2.p190|0|0\n"},
    {"ProcessAllAgain",
     [](auto& c, const auto&) { c.ProcessAllAgain(); },
     {},
     "P1/a0.p190|0|0\nP1/h1.p190|0|0\nP1/h2.p190|0|0\nP1/q1.p190|0|0\nP1/q2.p190|0|0\n"},
    {"DoNotUploadAll",
     [](auto& c, const auto&) { c.DoNotUploadAll(); },
     {},
     "P1/a0.p190|4|0\nP1/h1.p190|3|2\nP1/h2.p190|3|2\nP1/q1.p190|4|0\nP1/q2.p190|4|0\n"},
    {"ClearPending", [](auto& c, const auto&) { c.ClearPending(); }, {}, "P1/h1.p190|3|2\nP1/h2.p190|3|2\n"},
    {"ClearHistory",
     [](auto& c, const auto&) { c.ClearHistory(); },
     {},
     "P1/a0.p190|0|0\nP1/q1.p190|0|0\nP1/q2.p190|0|0\n"},
};

INSTANTIATE_TEST_SUITE_P(Commands, ListCommandTest, testing::ValuesIn(ListCommandCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ControllerFilesTest, CountsAndFailedRowsAsTheListsShowThem) {
    Choose({"P1/a.p190", "P1/b.p190", "P1/c.p190"});
    Sql("update upload_file set upload_status = 3, num_failed_uploads = 3 where path like '%/a%';"
        "update upload_file set upload_status = 2 where path like '%/b%';");
    EXPECT_EQ(h.C().CountNotProcessed(), 1);
    EXPECT_EQ(h.C().CountProcessed(), 2);
    EXPECT_EQ(h.C().CountFailed(), 1);
    EXPECT_EQ(h.C().GetProcessedAt(0).num_failed_uploads, 3);
}

// The checks before a run: what the user is told when the run is asked for, and nothing when the timer
// asks; a queued file gone from disk is booked as failed either way.
struct StartCheckCase {
    const char* label;
    bool anySwitch;
    bool removeFile;
    bool interactive;
    std::vector<std::string> boxes;
    std::string rows;
};

class StartCheckTest : public ControllerFilesTest, public testing::WithParamInterface<StartCheckCase> {};

TEST_P(StartCheckTest, WarnsWhyAndStartsNothing) {
    const StartCheckCase& c = GetParam();
    Domain::UploadProcessParms& parms = h.C().GetApplicationData().project.process_parms;
    parms = {};
    parms.p1_run_upload = c.anySwitch;
    const std::vector<std::string> paths = Choose({"P1/a.p190"});
    if (c.removeFile)
        fs::remove(paths[0]);
    h.C().ProcessFiles(c.interactive);
    EXPECT_EQ(h.BoxTexts(), c.boxes);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_FALSE(h.C().IsProcessing());
    EXPECT_EQ(h.view.started, 0);
}

const StartCheckCase StartCheckCases[] = {
    {"NoSwitch", false, true, true, {"No processing selected."}, "P1/a.p190|0|0\n"},
    {"MissingFile",
     true,
     true,
     true,
     {"1 file cannot be found and will not be processed.", "Please select some files to process."},
     "P1/a.p190|3|1\n"},
    {"MissingFileOnTimer", true, true, false, {}, "P1/a.p190|3|1\n"},
};

INSTANTIATE_TEST_SUITE_P(Checks, StartCheckTest, testing::ValuesIn(StartCheckCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ControllerFilesTest, NothingPendingAsksForFiles) {
    h.C().ProcessFiles(true);
    EXPECT_EQ(h.BoxTexts(), std::vector<std::string>{"Please select some files to process."});
}

TEST_F(ControllerFilesTest, CallbacksLogMessagesAndShowWholePercents) {
    h.C().ReportMessage("");
    h.C().ReportMessage("Connected to server");
    EXPECT_EQ(h.Log().back(), "Connected to server");
    const auto logged = h.Log().size();
    h.C().ReportMessage("");
    EXPECT_EQ(h.Log().size(), logged);

    App::ProcessProgress progress;
    progress.percentDone = 99.9;
    progress.statusText = "Decimating: a.p190 to a.p190~decimated_v1";
    h.C().OnProgress(progress, nullptr);
    ASSERT_EQ(h.view.progress.size(), 1u);
    EXPECT_EQ(h.view.progress[0].percent, 99);
    EXPECT_EQ(h.view.progress[0].text, progress.statusText);
}

// Another program holds the database: a write waits a few seconds, then the command says why it failed and
// changes nothing; reads go on.
TEST_F(ControllerFilesTest, ALockedDatabaseIsReportedAndChangesNothing) {
    Choose({"P1/a.p190", "P1/b.p190"});
    Sql("update upload_file set upload_status = 3, num_failed_uploads = 1;");
    {
        TestSupport::ShellSession other(Db());
        other.Run("begin immediate; update upload_file set err_msg = 'x' where 0;");
        h.C().ProcessAllAgain();
        UploadFile row = MainWindowTest::RowOf(h.C(), Path("P1/a.p190"));
        row.err_msg = "changed"; // a row saved unchanged needs no write
        h.C().UpdateFile(row);
    }
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_TRUE(h.boxes.shown[0].text.starts_with("DB Access Failed:\n\nUnable to update files.\n\n"))
        << h.boxes.shown[0].text;
    EXPECT_NE(h.boxes.shown[0].text.find("locked"), std::string::npos) << h.boxes.shown[0].text;
    EXPECT_EQ(h.boxes.shown[0].kind, Gui::MessageKind::Warning);
    EXPECT_TRUE(h.Logged("WARN: DB Access Failed:"));
    EXPECT_TRUE(h.Logged("WARN: Unable to update file."));
    EXPECT_EQ(h.view.filesChanged, 1);
    EXPECT_EQ(Rows(), "P1/a.p190|3|1\nP1/b.p190|3|1\n");
}

// A database file that cannot be opened at all: every entry point reports through the one routine and no
// exception leaves the controller; the lists' reads, which run whenever the lists are drawn, report once.
TEST(ControllerDatabaseTest, ADatabaseThatCannotBeOpenedIsReportedAtEveryEntryPoint) {
    Harness h;
    fs::create_directories(h.AppFile("main_db.db"));
    ASSERT_NO_THROW(h.Start());
    ASSERT_EQ(h.boxes.shown.size(), 1u);
    EXPECT_TRUE(h.BoxTexts()[0].starts_with("DB Access Failed:\n\nUnable to update project.\n\n"));
    for (int drawn = 0; drawn < 3; ++drawn) {
        EXPECT_EQ(h.C().CountNotProcessed(), 0);
        EXPECT_EQ(h.C().CountProcessed(), 0);
        EXPECT_EQ(h.C().CountFailed(), 0);
        EXPECT_EQ(h.C().GetNotProcessedAt(0).id, 0);
        EXPECT_EQ(h.C().GetProcessedAt(3).id, 0);
    }
    ASSERT_EQ(h.boxes.shown.size(), 2u);
    EXPECT_TRUE(h.BoxTexts()[1].starts_with("DB Access Failed:\n\nUnable to read files.\n\n"));

    h.C().GetApplicationData().project.project_root_dir = h.SurveyRoot();
    const std::string file = h.WriteSurveyFile("P1/a.p190", "data");
    const std::vector<std::function<void(Gui::MainFormController&)>> commands = {
        [&](auto& c) { c.AddChosenFiles({file}); }, [](auto& c) { c.RemovePending({1}); },
        [](auto& c) { c.ClearPending(); },          [](auto& c) { c.ClearHistory(); },
        [](auto& c) { c.ProcessAgain({1}); },       [](auto& c) { c.ProcessAllAgain(); },
        [](auto& c) { c.DoNotUploadAll(); },        [](auto& c) { c.ProcessFiles(true); },
        [](auto& c) { c.AutoProcess(); },           [](auto& c) { c.OpenProject("default"); },
    };
    for (const auto& command : commands) {
        const auto shown = h.boxes.shown.size();
        EXPECT_NO_THROW(command(h.C()));
        EXPECT_GT(h.boxes.shown.size(), shown);
    }
    for (const std::string& text : h.BoxTexts())
        EXPECT_TRUE(text.starts_with("DB Access Failed:\n\n")) << text;
    EXPECT_FALSE(h.C().IsProcessing());
}

} // namespace
