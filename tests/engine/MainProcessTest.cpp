/*
 * Tests the main upload run of a project. Each test builds a `MainProcess` over four pieces: an
 * in-memory queue (`FakeQueue`), which also serves as the observer; fake steps acting on a fake
 * server; a logger whose lines are collected without their stamps; and real files written into a
 * temporary project folder. A test turns on the type switches it needs, queues files with the size
 * and time they have on disk, and starts a run. It then pumps events until the queue has seen one
 * more `ProcessingComplete`. Finally it checks the log lines, the statuses each booking stored,
 * the rows, the steps made and what the server holds.
 */
#include "engine/MainProcess.h"

#include "app/LogStream.h"
#include "app/Logger.h"
#include "app/ZipPaths.h"
#include "engine/ApplicationData.h"
#include "tests/engine/FakeSteps.h"
#include "tests/support/EventPump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/ZipFixtures.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using Domain::UploadFile;
using Domain::UploadFileType;
using Domain::UploadStatus;
using FakeSteps::Gate;
using FakeSteps::Script;
using FakeSteps::StepRecord;
using FakeSteps::StepType;

// `Banner` frames the lines that open and close a run, as in "Starting file processing".
// `Separator` closes the log block of each file that was taken.
constexpr char Banner[] = "========================";
constexpr char Separator[] = "--------------------------";

// Log lines without their time stamps: information lines as written, warnings after "WARN: ".
class LogLines : public LogStream {
public:
    // Holds a reference to the fixture's log vector. The fixture declares that vector before the
    // logger, so the vector outlives this stream.
    explicit LogLines(std::vector<std::string>& lines) : lines(lines) {}
    void Write(const std::string& text) override {
        // The stamp is not parsed. The first 20 characters, the length of the pattern, are cut off
        // every written text.
        const std::string line = text.substr(std::string("yyyy-mm-dd hh:nn:ss ").size());
        // An information line arrives as ": text" after the stamp and loses those two characters;
        // a warning keeps its whole "WARN: ..." text. For example, a text of ": " after the stamp
        // becomes "", which is how blank lines appear in the expected logs.
        lines.push_back(line.starts_with(": ") ? line.substr(2) : line);
    }
    // Clearing and progress are ignored here. Progress is checked through the observer calls
    // instead.
    void Clear() override {}
    void WriteProgress(const std::string&, int, int, bool) override {}

private:
    std::vector<std::string>& lines;
};

// The queue of the current project, kept in memory as the upload-file manager keeps it in the database.
class FakeQueue : public Domain::MainProcessObserver {
public:
    // Every observer call is kept as one text line in `calls`, so tests can compare the exact
    // order. An empty text gives "ShowProgress  0" with two spaces.
    void ShowProgress(const std::string& text, int percent) override {
        calls.push_back("ShowProgress " + text + " " + std::to_string(percent));
    }
    void ReportMessage(const std::string& text) override { calls.push_back("ReportMessage " + text); }
    void ClearProgress() override { calls.push_back("ClearProgress"); }
    // The call and a snapshot of the file are recorded before the failure check. A booking that
    // throws is therefore still visible in `stored` and `StoredStatuses`, while `rows` keep their
    // old values.
    void UpdateFile(UploadFile& file) override {
        calls.push_back("UpdateFile " + std::to_string(file.id) + " " +
                        Domain::UploadStatusName(file.upload_status));
        stored.push_back(file);
        if (failUpdates)
            throw std::runtime_error("DB error: disk I/O error");
        for (UploadFile& row : rows) {
            if (row.id == file.id)
                row = file;
        }
    }
    // A scripted count, when set, replaces the real one. Otherwise every Pending or Processing row
    // counts as waiting.
    int NumFilesToProcess() override {
        if (count)
            return count();
        return static_cast<int>(std::count_if(rows.begin(), rows.end(), IsWaiting));
    }
    // Without a script, the waiting row with the oldest modified time is returned. Ties keep the
    // earlier row, since the comparison is strict. With no waiting row, a default `UploadFile`
    // comes back.
    UploadFile GetNextFile() override {
        if (next)
            return next();
        const UploadFile* oldest = nullptr;
        for (const UploadFile& row : rows) {
            if (IsWaiting(row) && (!oldest || row.modified_date.Value() < oldest->modified_date.Value()))
                oldest = &row;
        }
        return oldest ? *oldest : UploadFile{};
    }
    // As the database does it: only while the row still has the status that was read.
    bool ClaimFile(UploadFile& file, std::int32_t readStatus) override {
        // Every attempt is recorded before any failure or refusal, so `claims` lists the ids the
        // run tried to take, in order.
        claims.push_back(file.id);
        if (failClaims)
            throw std::runtime_error("DB error: database is locked");
        // Simulates a run that took the row first. The row is set to Processing by position, which
        // relies on ids being 1, 2, … in order, and the claim is refused.
        if (claimedElsewhere && claimedElsewhere(file.id)) {
            rows.at(static_cast<size_t>(file.id - 1)).upload_status = Domain::ToInt(UploadStatus::Processing);
            return false;
        }
        for (UploadFile& row : rows) {
            if (row.id != file.id)
                continue;
            // Compare-and-set: the claim succeeds only if the row still has the status the caller
            // read. A row changed since then is refused.
            if (row.upload_status != readStatus)
                return false;
            // On success, both the stored row and the caller's copy become Processing and lose the
            // error text of the last attempt. The failure count is left as it was.
            row.upload_status = file.upload_status = Domain::ToInt(UploadStatus::Processing);
            row.err_msg.clear();
            file.err_msg.clear();
            return true;
        }
        // An id with no row is refused.
        return false;
    }
    // Each call counts as one read of the history. It returns every row that is neither Pending
    // nor Processing, which the run uses to find remote names already taken.
    std::vector<UploadFile> GetProcessedFiles() override {
        ++historyReads;
        std::vector<UploadFile> done;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(done),
                     [](const UploadFile& row) { return !IsWaiting(row); });
        return done;
    }
    // `completions` is the counter that `Run` and `WaitForCompletion` watch to know a run has
    // ended.
    void ProcessingComplete() override {
        calls.push_back("ProcessingComplete");
        ++completions;
    }

    // Ids are 1-based positions in `rows`, so id 1 is `rows[0]`. A missing id throws
    // `std::out_of_range`.
    const UploadFile& Row(int id) const { return rows.at(static_cast<size_t>(id - 1)); }

    std::vector<UploadFile> rows; // ids 1, 2, ... in order
    std::vector<std::string> calls;
    std::vector<UploadFile> stored;
    int completions = 0;
    int historyReads = 0;
    // When set, `count` and `next` replace the in-memory answers; the database-failure cases use
    // them to throw or to return scripted values.
    std::function<int()> count;
    std::function<UploadFile()> next;
    // `failUpdates` makes every booking throw after it was recorded, and `failClaims` makes every
    // claim throw after it was recorded.
    bool failUpdates = false;
    bool failClaims = false;
    std::vector<int> claims;
    // Rows another run takes just before this one's claim.
    std::function<bool(int)> claimedElsewhere;

private:
    // Processing counts as waiting as well as Pending. A row left in Processing is therefore still
    // found, and the claim's status check decides whether it can be taken.
    static bool IsWaiting(const UploadFile& row) {
        return row.upload_status == Domain::ToInt(UploadStatus::Pending) ||
               row.upload_status == Domain::ToInt(UploadStatus::Processing);
    }
};

class MainProcessTest : public ::testing::Test {
protected:
    using FactoryMaker = std::function<std::unique_ptr<FakeSteps::FakeStepFactory>(FakeSteps::FakeServer&)>;

    // The default fixture makes plain fake steps; subclasses pass another maker, as `RealZipTest`
    // does.
    MainProcessTest()
        : MainProcessTest(
              [](FakeSteps::FakeServer& s) { return std::make_unique<FakeSteps::FakeStepFactory>(s); }) {}
    // The factory is made with the shared fake server, so every step acts on the same remote files
    // the test inspects. The raw pointer `steps` is taken before the factory moves into the
    // process, which then owns it; the pointer stays valid as long as `process` does.
    explicit MainProcessTest(const FactoryMaker& make) {
        auto factory = make(server);
        steps = factory.get();
        logger.AddStream(std::make_unique<LogLines>(log));
        App::KVNProject& project = appData.project;
        // The project root is the temporary folder, so every file queued by the helpers lies
        // inside the project unless a test moves the root.
        project.project_root_dir = Root();
        project.ftp_connection.details.host = "first.example";
        // Parameters are reset to their defaults before the explicit switch below is cleared.
        project.process_parms = {};
        project.process_parms.p1_run_upload = false; // every switch off; each test turns on what it needs
        // The process is built last, once the settings, logger, queue and factory it is given all
        // exist.
        process = std::make_unique<Domain::MainProcess>(&appData, &logger, &queue, std::move(factory));
    }

    std::string Root() const { return dir.Path().string(); }
    std::string PathOf(const std::string& relative) const { return Root() + "/" + relative; }
    Domain::UploadProcessParms& Parms() { return appData.project.process_parms; }

    // Writes the file and queues it as the folder scan does, with its size and time on disk; every file
    // queued is a minute newer than the one before. Returns the row's id.
    int Queue(const std::string& relative, UploadFileType type, const std::string& content = "data") {
        // `Queue` creates missing parent folders, writes the content, then sets the file's time
        // before reading its attributes. The row therefore holds exactly the size and time on
        // disk.
        const std::string path = PathOf(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        TestSupport::WriteFile(path, content);
        // The number of rows already queued is used as the minute offset, so the first file gets
        // +0, the second +1, and so on. This keeps `GetNextFile`'s oldest-first order equal to
        // queue order.
        SetQueuedTime(path, static_cast<int>(queue.rows.size()));
        return QueueExisting(path, type);
    }
    int QueueArchive(const std::string& relative, UploadFileType type,
                     const std::vector<TestSupport::ZipEntryContent>& entries) {
        const std::string path = PathOf(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The same as `Queue`, except that the file is a zip archive holding the given entries.
        TestSupport::WriteZip(path, entries);
        SetQueuedTime(path, static_cast<int>(queue.rows.size()));
        return QueueExisting(path, type);
    }
    int QueueExisting(const std::string& path, UploadFileType type) {
        // Reads size and time from the path as it stands, so a test can queue a link or a file it
        // made itself. The new id is the row count plus one, matching `Row`'s indexing.
        const Utils::FileAttr attr = Utils::GetFileAttr(path);
        UploadFile row;
        row.id = static_cast<int>(queue.rows.size()) + 1;
        row.path = path;
        row.size = attr.Size;
        row.modified_date = attr.LastWriteTime;
        row.upload_file_type = Domain::ToInt(type);
        queue.rows.push_back(row);
        return row.id;
    }
    static void SetQueuedTime(const std::string& path, int minutes) {
        // Every queued time lies two hours before now plus the given minutes, so all queued files
        // are in the past and keep their order.
        const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
        std::filesystem::last_write_time(path, base + std::chrono::minutes(minutes));
    }

    bool Run() {
        // `Start` returns false while a run is active; the `&&` then skips the wait. Otherwise the
        // call waits until the completion count passes the value it had before the start.
        const int before = queue.completions;
        return process->Start() && WaitForCompletion(before);
    }
    bool WaitForCompletion(int before) {
        // The pump serves the workers' hand-overs while it waits. The result is the pump's, so
        // false means completion was not seen.
        return pump.WaitUntil([&] { return queue.completions > before; });
    }
    // The first step of the type (and with the description, when one is given) waits at the gate.
    void Hold(StepType type, const std::string& description, std::shared_ptr<Gate> gate) {
        // The scripts function is copied, so the flag lives in a shared pointer; only the first
        // matching step ever gets the gate, whichever copy sees it. Setting scripts here replaces
        // any script the test set before.
        auto done = std::make_shared<bool>(false);
        steps->scripts = [=](const StepRecord& record) {
            if (*done || !Matches(record, type, description))
                return Script{};
            *done = true;
            return Script::Held(gate);
        };
    }
    // The first step made of the type (and with the description, when one is given), or null.
    std::shared_ptr<StepRecord> FirstOf(StepType type, const std::string& description = "") const {
        for (const auto& record : steps->Records()) {
            if (Matches(*record, type, description))
                return record;
        }
        return nullptr;
    }
    static bool Matches(const StepRecord& record, StepType type, const std::string& description) {
        // An empty description matches any step of the type.
        return record.type == type && (description.empty() || record.description == description);
    }
    // Serves the workers' hand-overs until that step runs on its thread; returns it, or null.
    std::shared_ptr<StepRecord> WaitForStep(StepType type, const std::string& description = "") {
        std::shared_ptr<StepRecord> found;
        pump.WaitUntil([&] {
            found = FirstOf(type, description);
            // A step counts only once its thread has set `started`. The check is repeated after
            // the wait, so a wait that ended without it yields null.
            return found && found->started.load();
        });
        return found && found->started.load() ? found : nullptr;
    }
    bool Logged(const std::string& line) const {
        // Matches whole lines only, including a "WARN: " prefix where the logger wrote one.
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    std::ptrdiff_t LogIndex(const std::string& line) const {
        // Gives `log.size()` when the line is absent. The callers' `ASSERT_LT` range checks then
        // fail before any slice is read.
        return std::find(log.begin(), log.end(), line) - log.begin();
    }
    std::vector<std::string> StoredStatuses(int id) const {
        // Statuses come from the booking snapshots, in the order of the `UpdateFile` calls,
        // including bookings whose write threw.
        std::vector<std::string> statuses;
        for (const UploadFile& file : queue.stored) {
            if (file.id == id)
                statuses.push_back(Domain::UploadStatusName(file.upload_status));
        }
        return statuses;
    }

    TestSupport::TempDir dir;
    TestSupport::EventPump pump;
    // A fixed clock. The run stamps `uploaded_date` with this value, which `RunSummaryTest`
    // compares against `clock.Now()`.
    TestSupport::TestClock clock{TDateTime::Encode(2024, 3, 5, 6, 7, 8)};
    std::vector<std::string> log;
    Logger logger{true};
    // The settings file lies in the temporary folder, so no test touches settings outside it.
    App::ApplicationData appData{dir.File("settings.ini")};
    FakeQueue queue;
    FakeSteps::FakeServer server;
    // Owned by `process`; it is valid only while `process` exists, and not after `reset`.
    FakeSteps::FakeStepFactory* steps = nullptr;
    std::unique_ptr<Domain::MainProcess> process; // last: goes first, while all it uses still exists
};

// Runs

TEST_F(MainProcessTest, StartWithoutWaitingFilesEndsTheRunAtOnce) {
    // An upload switch is on but nothing is queued, so the run opens and closes at once. The only
    // observer call is the end of processing.
    Parms().p2_run_upload = true;
    ASSERT_TRUE(Run());
    EXPECT_FALSE(process->IsRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"", Banner, "Starting file processing", Banner, "", "", Banner,
                                             "File processing complete", Banner, ""}));
    EXPECT_EQ(queue.calls, std::vector<std::string>{"ProcessingComplete"});
}

TEST_F(MainProcessTest, StartWhileARunIsActiveReturnsFalseAndWritesNoLogLine) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    // Holding the upload keeps the run active while `Start` is tried a second time. The refused
    // start must add no log line, and the held file still ends Processed once the gate opens.
    const auto gate = std::make_shared<Gate>();
    Hold(StepType::Upload, "", gate);
    ASSERT_TRUE(process->Start());
    ASSERT_TRUE(WaitForStep(StepType::Upload));
    const auto lines = log.size();
    EXPECT_TRUE(process->IsRunning());
    EXPECT_FALSE(process->Start());
    EXPECT_EQ(log.size(), lines);
    gate->Open();
    ASSERT_TRUE(WaitForCompletion(0));
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Processed));
}

struct SummaryCase {
    std::string name;
    // `failing` names queue ids, which the script turns into source paths.
    std::vector<int> failing; // ids of the files whose upload fails
    std::string closing;
};

class RunSummaryTest : public MainProcessTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(RunSummaryTest, BooksEveryFileAndNamesTheFailuresAtTheEnd) {
    const SummaryCase& c = GetParam();
    Parms().p2_run_upload = true;
    for (const char* name : {"P2/a.p294", "P2/b.p294", "P2/c.p294"})
        Queue(name, UploadFileType::P2, "content");
    // An upload fails when its source is the local path of a listed row, so the failure follows
    // the file and not the order of steps.
    steps->scripts = [&](const StepRecord& record) {
        for (const int id : c.failing) {
            if (record.type == StepType::Upload && record.parms.source == queue.Row(id).path)
                return Script::Fail("Unable to upload file");
        }
        return Script{};
    };
    ASSERT_TRUE(Run());

    // Each row is booked twice, first Processing when taken and then its outcome. Success stores 7
    // as `uploaded_size`, the length of "content", and stamps the test clock's time. Failure keeps
    // 0 for both and charges one failed upload.
    for (int id = 1; id <= 3; ++id) {
        const UploadFile& row = queue.Row(id);
        const bool failed = std::find(c.failing.begin(), c.failing.end(), id) != c.failing.end();
        EXPECT_EQ(StoredStatuses(id),
                  (std::vector<std::string>{"Processing", failed ? "Failed" : "Processed"}));
        EXPECT_EQ(row.err_msg, failed ? "File processing failed: Unable to upload file\n" : "");
        EXPECT_EQ(row.num_failed_uploads, failed ? 1 : 0);
        EXPECT_EQ(row.uploaded_size, failed ? 0 : 7);
        EXPECT_EQ(row.uploaded_date.Value(), failed ? 0.0 : clock.Now().Value());
    }
    // Only the last five lines are compared; the closing line counts the failures. With 1 failure
    // it reads "1 file failed", with 3 it reads "3 files failed".
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"", Banner, c.closing, Banner, ""}));
    EXPECT_EQ(queue.completions, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunSummaryTest,
    ::testing::Values(
        SummaryCase{"NoFailure", {}, "File processing complete"},
        SummaryCase{
            "SecondFails", {2}, "File processing complete (1 file failed to upload, check log for details)"},
        SummaryCase{"AllFail",
                    {1, 2, 3},
                    "File processing complete (3 files failed to upload, check log for details)"}),
    [](const auto& info) { return info.param.name; });

TEST_F(MainProcessTest, LogsEveryStepOfAZippedFileAndLeavesOnlyTheFinalNamesOnTheServer) {
    // With zipping on, the local archive is the source path plus ".~zipped.zip", and the remote
    // name is the relative path plus ".zip". The archive is sent under ".~uploading", the old
    // checksum and target names are deleted, then the data and the checksum are renamed into
    // place, in that order.
    Parms().p2_run_upload = true;
    Parms().p2_run_zip = true;
    Parms().delete_intermediate = true;
    Queue("P2/a.p294", UploadFileType::P2);
    ASSERT_TRUE(Run());

    const std::string file = PathOf("P2/a.p294");
    const std::string zip = file + ".~zipped.zip";
    EXPECT_EQ(log, (std::vector<std::string>{"",
                                             Banner,
                                             "Starting file processing",
                                             Banner,
                                             "",
                                             "Zipping file:",
                                             "    " + file,
                                             "to",
                                             "    " + zip,
                                             "",
                                             "Starting file upload:",
                                             "    " + zip,
                                             "to",
                                             "    P2/a.p294.zip.~uploading",
                                             "",
                                             "Deleting remote target checksum file:",
                                             "    P2/a.p294.zip.cs.txt",
                                             "Deleting remote target file:",
                                             "    P2/a.p294.zip",
                                             "Renaming remote uploaded file:",
                                             "    P2/a.p294.zip.~uploading to P2/a.p294.zip",
                                             "",
                                             "Renaming remote uploaded checksum file:",
                                             "    P2/a.p294.zip.~uploading.cs.txt to P2/a.p294.zip.cs.txt",
                                             "Deleting zipped file:",
                                             "    " + zip,
                                             "",
                                             "Deleting checksum file:",
                                             "    " + zip + ".cs.txt",
                                             "",
                                             "File processed successfully",
                                             Separator,
                                             "",
                                             "",
                                             Banner,
                                             "File processing complete",
                                             Banner,
                                             ""}));
    // The deletes of the old names found nothing on the server, which fails no file.
    EXPECT_EQ(steps->Descriptions(), (std::vector<std::string>{
                                         "Zip " + file + " -> " + zip,
                                         "Upload " + zip + " -> P2/a.p294.zip.~uploading",
                                         "Delete P2/a.p294.zip.cs.txt",
                                         "Delete P2/a.p294.zip",
                                         "Rename P2/a.p294.zip.~uploading -> P2/a.p294.zip",
                                         "Rename P2/a.p294.zip.~uploading.cs.txt -> P2/a.p294.zip.cs.txt",
                                     }));
    // Only the final pair remains: the fake zip output "zipped!", whose 7 bytes become
    // `uploaded_size`, and the fake checksum. The local archive and its checksum are gone because
    // `delete_intermediate` is on, while the source file stays.
    EXPECT_EQ(server.Files(), (std::map<std::string, std::string>{{"P2/a.p294.zip", "zipped!"},
                                                                  {"P2/a.p294.zip.cs.txt", "checksum\n"}}));
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(queue.Row(1).uploaded_size, 7);
    EXPECT_FALSE(std::filesystem::exists(zip));
    EXPECT_FALSE(std::filesystem::exists(zip + ".cs.txt"));
    EXPECT_TRUE(std::filesystem::exists(file));
}

struct RenameFailureCase {
    std::string name;
    // `failing` is the step description that fails; `server` is the map of remote names to
    // contents expected after the run.
    std::string failing;                       // the rename that fails
    std::map<std::string, std::string> server; // what the final names hold afterwards
};

class RenameFailureTest : public MainProcessTest, public ::testing::WithParamInterface<RenameFailureCase> {};

// Both renames come after the old pair was deleted: the clean-up removes every name of the attempt, the
// final checksum name included, and never leaves a checksum file beside data it does not describe.
TEST_P(RenameFailureTest, RemovesEveryNameOfTheAttemptAndFailsTheFile) {
    const RenameFailureCase& c = GetParam();
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2, "new");
    // An earlier upload and its checksum are already on the server under the final names.
    server.Put("P2/a.p294", "old");
    server.Put("P2/a.p294.cs.txt", "old checksum");
    steps->scripts = [&](const StepRecord& record) {
        return record.description == c.failing ? Script::Fail("Unable to rename file: refused") : Script{};
    };
    ASSERT_TRUE(Run());

    // The run ends with three clean-up deletes: the temporary file, the temporary checksum file,
    // and the final checksum name.
    const std::vector<std::string> made = steps->Descriptions();
    ASSERT_GE(made.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(made.end() - 3, made.end()),
              (std::vector<std::string>{"Delete P2/a.p294.~uploading", "Delete P2/a.p294.~uploading.cs.txt",
                                        "Delete P2/a.p294.cs.txt"}));
    const auto cleanUp = LogIndex("Deleting uploaded file after error:");
    // Checks there are ten lines from the clean-up heading on before slicing them. The slice runs
    // from the clean-up heading through the failure line and the separator.
    ASSERT_LT(cleanUp + 9, static_cast<std::ptrdiff_t>(log.size()));
    EXPECT_EQ(std::vector<std::string>(log.begin() + cleanUp, log.begin() + cleanUp + 10),
              (std::vector<std::string>{
                  "Deleting uploaded file after error:", "    P2/a.p294.~uploading",
                  "Deleting uploaded checksum file after error:", "    P2/a.p294.~uploading.cs.txt",
                  "Deleting remote checksum file after error:", "    P2/a.p294.cs.txt",
                  "File processing failed: Unable to rename file: refused", "", Separator, ""}));
    EXPECT_EQ(server.Files(), c.server);
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(queue.Row(1).err_msg, "File processing failed: Unable to rename file: refused\n");
}

INSTANTIATE_TEST_SUITE_P(
    Renames, RenameFailureTest,
    ::testing::Values(RenameFailureCase{"OfTheFile", "Rename P2/a.p294.~uploading -> P2/a.p294", {}},
                      RenameFailureCase{"OfTheChecksumFile",
                                        "Rename P2/a.p294.~uploading.cs.txt -> "
                                        "P2/a.p294.cs.txt",
                                        {{"P2/a.p294", "new"}}}),
    [](const auto& info) { return info.param.name; });

// A re-upload that fails before the final names are touched leaves the previous upload and its checksum file
// as they were.
TEST_F(MainProcessTest, AFailedUploadLeavesThePreviousPairAlone) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2, "new");
    server.Put("P2/a.p294", "old");
    server.Put("P2/a.p294.cs.txt", "old checksum");
    // Every upload fails before the old names are reached.
    steps->scripts = [](const StepRecord& record) {
        return record.type == StepType::Upload ? Script::Fail("Unable to upload file") : Script{};
    };
    ASSERT_TRUE(Run());

    // Only the upload and the deletes of its two temporary names are made; the final checksum name
    // is not deleted, unlike after a failed rename.
    EXPECT_EQ(
        steps->Descriptions(),
        (std::vector<std::string>{"Upload " + PathOf("P2/a.p294") + " -> P2/a.p294.~uploading",
                                  "Delete P2/a.p294.~uploading", "Delete P2/a.p294.~uploading.cs.txt"}));
    EXPECT_FALSE(Logged("Deleting remote checksum file after error:"));
    EXPECT_EQ(server.Files(), (std::map<std::string, std::string>{{"P2/a.p294", "old"},
                                                                  {"P2/a.p294.cs.txt", "old checksum"}}));
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Failed));
}

struct RemoteCase {
    std::string name;
    std::string relative;
    UploadFileType type;
    // A pointer to the `UploadProcessParms` switch the case turns on, so one test body serves
    // every type.
    bool Domain::UploadProcessParms::*uploadSwitch;
    std::vector<std::string> steps; // "<file>" stands for the local path
    std::map<std::string, std::string> server;
};

class RemoteStepsByTypeTest : public MainProcessTest, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteStepsByTypeTest, SendsTheFileWhereItsTypeBelongs) {
    const RemoteCase& c = GetParam();
    Parms().*c.uploadSwitch = true;
    Queue(c.relative, c.type, "payload");
    ASSERT_TRUE(Run());

    std::vector<std::string> expected;
    for (const std::string& step : c.steps) {
        std::string text = step;
        const auto at = text.find("<file>");
        if (at != std::string::npos)
            text.replace(at, 6, PathOf(c.relative));
        expected.push_back(text);
    }
    EXPECT_EQ(steps->Descriptions(), expected);
    EXPECT_EQ(server.Files(), c.server);
    const auto upload = FirstOf(StepType::Upload);
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->parms.createSubdirs);
    // A checksum is asked for every type except Other. Every upload is asked to create remote
    // folders.
    EXPECT_EQ(upload->parms.uploadChecksum, c.type != UploadFileType::Other);
    // Each rename says how large its file is, by which a rename whose answer was lost is told done: the sent
    // file's size, or a checksum file's.
    for (const auto& record : steps->Records()) {
        if (record->type == StepType::Rename) {
            // 7 is the length of "payload", the size of the sent file. Targets ending in ".cs.txt"
            // are expected to give 65.
            EXPECT_EQ(record->parms.targetSize,
                      record->parms.target.ends_with(".cs.txt") ? 65 : 7) // "payload"
                << record->description;
        }
    }
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Processed));
}

INSTANTIATE_TEST_SUITE_P(
    Types, RemoteStepsByTypeTest,
    ::testing::Values(
        // An other file has no checksum: the server sees the temporary file, the delete of the old one and
        // the rename into place.
        RemoteCase{"NestedOther",
                   "Other/doc/r.pdf",
                   UploadFileType::Other,
                   &Domain::UploadProcessParms::other_run_upload,
                   {"Upload <file> -> /Other/doc/r.pdf.~uploading", "Delete /Other/doc/r.pdf",
                    "Rename /Other/doc/r.pdf.~uploading -> /Other/doc/r.pdf"},
                   {{"/Other/doc/r.pdf", "payload"}}},
        RemoteCase{"LineList",
                   "lists/lines.csv",
                   UploadFileType::P2LineList,
                   &Domain::UploadProcessParms::p2_run_line_list_upload,
                   {"Upload <file> -> P2/lines.csv.~uploading", "Delete P2/lines.csv.cs.txt",
                    "Delete P2/lines.csv", "Rename P2/lines.csv.~uploading -> P2/lines.csv",
                    "Rename P2/lines.csv.~uploading.cs.txt -> P2/lines.csv.cs.txt"},
                   {{"P2/lines.csv", "payload"}, {"P2/lines.csv.cs.txt", "checksum\n"}}},
        RemoteCase{"SPS",
                   "SPS/A.s",
                   UploadFileType::SPS,
                   &Domain::UploadProcessParms::sps_run_upload,
                   {"Upload <file> -> SPS/A.s.~uploading", "Delete SPS/A.s.cs.txt", "Delete SPS/A.s",
                    "Rename SPS/A.s.~uploading -> SPS/A.s",
                    "Rename SPS/A.s.~uploading.cs.txt -> SPS/A.s.cs.txt"},
                   {{"SPS/A.s", "payload"}, {"SPS/A.s.cs.txt", "checksum\n"}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(MainProcessTest, AFileOutsideTheProjectFailsWithoutTouchingTheServer) {
    // Moving the root to a subfolder leaves the queued file outside the project.
    appData.project.project_root_dir = PathOf("project");
    Parms().other_run_upload = true;
    Queue("outside/x.txt", UploadFileType::Other);
    ASSERT_TRUE(Run());

    // The warning is logged with its prefix, the row's error text has no trailing line end here,
    // and no step is made at all.
    const std::string text = "File is not inside the project folder: " + PathOf("outside/x.txt");
    EXPECT_TRUE(Logged("WARN: " + text));
    EXPECT_EQ(queue.Row(1).err_msg, "File processing failed: " + text);
    EXPECT_TRUE(steps->Records().empty());
}

// A file of the project whose place a link to a file outside it took after it was queued is neither read
// nor sent, whichever step would come first; a link that stays inside the project is sent as a file.
TEST_F(MainProcessTest, ALinkOutOfTheProjectFailsBeforeAnyStepReadsIt) {
    const TestSupport::TempDir elsewhere;
    const std::string secret = elsewhere.File("x.p190");
    TestSupport::WriteFile(secret, "secret");
    // Each case turns on a different first step (upload, zip or decimation), so the link check is
    // proven before every one of them.
    struct Case {
        const char* name;
        std::function<void(Domain::UploadProcessParms&)> switches;
    };
    const Case cases[] = {
        {"upload", [](auto& p) { p.p1_run_upload = true; }},
        {"zip", [](auto& p) { p.p1_run_upload = p.p1_run_zip = true; }},
        {"decimate", [](auto& p) { p.p1_run_upload = p.p1_run_decimate = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switches are reset between cases, so only the case's own steps can run.
        Parms() = {};
        c.switches(Parms());
        const std::string relative = std::string("P1/") + c.name + ".p190";
        const int id = Queue(relative, UploadFileType::P1, "secret");
        // The queued file is replaced by a link to a file holding the same six bytes, and the
        // target is given the queued time.
        const auto queuedTime = std::filesystem::last_write_time(PathOf(relative));
        std::filesystem::remove(PathOf(relative));
        std::filesystem::create_symlink(secret, PathOf(relative));
        // The same size and time: nothing but where it lies tells it from the queued file.
        std::filesystem::last_write_time(secret, queuedTime);
        // Steps made by earlier cases are counted first, so only the steps of this run are
        // compared.
        const std::size_t stepsBefore = steps->Records().size();
        ASSERT_TRUE(Run());

        const std::string text = "File is a link to a file outside the project folder: " + PathOf(relative);
        // The text may be logged either as an information line or as a warning; the test accepts
        // both.
        EXPECT_TRUE(Logged(text) || Logged("WARN: " + text));
        EXPECT_EQ(queue.Row(id).upload_status, Domain::ToInt(UploadStatus::Failed));
        EXPECT_EQ(queue.Row(id).err_msg, "File processing failed: " + text);
        EXPECT_EQ(steps->Records().size(), stepsBefore);
    }
    EXPECT_TRUE(server.Files().empty());

    Parms() = {};
    Parms().p1_run_upload = true;
    std::filesystem::create_directories(PathOf("store"));
    TestSupport::WriteFile(PathOf("store/y.p190"), "kept");
    // The relative link "../store/y.p190" resolves within the root. Queued as it stands, it is
    // uploaded with the target's content "kept".
    std::filesystem::create_symlink("../store/y.p190", PathOf("P1/y.p190"));
    const int inside = QueueExisting(PathOf("P1/y.p190"), UploadFileType::P1);
    ASSERT_TRUE(Run());
    EXPECT_EQ(queue.Row(inside).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(server.Files().at("P1/y.p190"), "kept");
}

// A file nobody may read fails as the upload finds it, and its row keeps the size it was queued with. Root
// reads any file, so the run is made in a child process as a user whom permissions bind; its exit code says
// what went wrong.
TEST_F(MainProcessTest, AFileThatCannotBeReadFailsWithTheSizeItWasQueuedWith) {
    Parms().p2_run_upload = true;
    const int id = Queue("P2/a.p294", UploadFileType::P2, "twelve bytes");
    // Mode 0 removes every permission from the file.
    ASSERT_EQ(chmod(PathOf("P2/a.p294").c_str(), 0), 0);
    // The child returns one of these values as its exit code. `NoRun` means the run did not start
    // or end; `NotFailed` means the row was not Failed; `SizeLost` means the size no longer reads
    // 12, the length of "twelve bytes", or the failure was not charged once.
    enum Outcome { Failed, NoRun, NotFailed, SizeLost };
    const int outcome = TestSupport::RunAsUnprivilegedUser(
        [&] {
            if (!Run())
                return NoRun;
            const UploadFile& row = queue.Row(id);
            if (row.upload_status != Domain::ToInt(UploadStatus::Failed))
                return NotFailed;
            return row.size == 12 && row.num_failed_uploads == 1 ? Failed : SizeLost;
        },
        dir.Path());
    EXPECT_EQ(outcome, Failed);
}

// A name holding a carriage return and a line feed is shown escaped in the log and in the row's error text,
// so that neither gains a line that reads as another; the file itself keeps its name.
TEST_F(MainProcessTest, LineEndsInANameAreShownEscapedInTheLogAndTheErrorText) {
    Parms().p1_run_upload = true;
    // The name holds a carriage return and a line feed followed by more text, all written to disk
    // as one file name.
    const std::string name = "P1/x.p190\r\nRN: DELE x.p190";
    Queue(name, UploadFileType::P1);
    ASSERT_TRUE(Run());

    const std::string text =
        "File name cannot be used on the server: " + PathOf("P1/x.p190") + "\\r\\nRN: DELE x.p190";
    EXPECT_TRUE(Logged("WARN: " + text));
    EXPECT_EQ(queue.Row(1).err_msg, "File processing failed: " + text);
    EXPECT_EQ(queue.Row(1).path, PathOf(name));
    // Any log line holding the tail must hold it escaped, so no line of the log starts with it.
    for (const std::string& line : log) {
        if (line.find("RN: DELE") != std::string::npos) {
            EXPECT_NE(line.find("\\r\\nRN: DELE"), std::string::npos) << line;
        }
    }
}

TEST_F(MainProcessTest, ATypeWithNoSwitchOnIsBookedWithoutAnyStep) {
    // Only the P1 switch is on, so the SPS file, though queued first, takes no step.
    Parms().p1_run_upload = true;
    const int sps = Queue("SPS/A.s", UploadFileType::SPS);
    const int p1 = Queue("P1/L1.p190", UploadFileType::P1);
    ASSERT_TRUE(Run());

    // The SPS row is booked Pending then Processed with no Processing booking in between, and with
    // nothing sent.
    EXPECT_EQ(StoredStatuses(sps), (std::vector<std::string>{"Pending", "Processed"}));
    EXPECT_EQ(queue.Row(sps).uploaded_size, 0);
    EXPECT_EQ(StoredStatuses(p1), (std::vector<std::string>{"Processing", "Processed"}));
    const auto at = LogIndex("No processing selected for file:");
    ASSERT_LT(at + 3, static_cast<std::ptrdiff_t>(log.size()));
    EXPECT_EQ(std::vector<std::string>(log.begin() + at, log.begin() + at + 4),
              (std::vector<std::string>{"No processing selected for file:", "    " + PathOf("SPS/A.s"),
                                        Separator, ""}));
    // The five steps are all the P1 file's: the upload, two deletes and two renames. The first of
    // them is its upload.
    ASSERT_EQ(steps->Records().size(), 5u);
    EXPECT_EQ(steps->Records()[0]->description,
              "Upload " + PathOf("P1/L1.p190") + " -> P1/L1.p190.~uploading");
}

// Decimation and zipping

TEST_F(MainProcessTest, AP1FileInAnArchiveIsDecimatedThroughItsZipPathAndTheNewArchiveIsSent) {
    Parms().p1_run_upload = true;
    Parms().p1_run_decimate = true;
    Parms().p1_run_zip = true; // decimation wins: its output is already an archive
    // The archive holds a single P1 entry. Decimation names its input "archive > entry" and writes
    // its output beside the archive as the entry name plus ".~decimated_v1.zip".
    QueueArchive("P1/L1.zip", UploadFileType::P1, {{"L1.p190", "H0100 header\n"}});
    ASSERT_TRUE(Run());

    const std::string input = PathOf("P1/L1.zip") + " > L1.p190";
    const std::string output = PathOf("P1/L1.p190.~decimated_v1.zip");
    ASSERT_GE(steps->Records().size(), 2u);
    EXPECT_EQ(steps->Records()[0]->description, "Decimate " + input);
    EXPECT_EQ(steps->Records()[1]->description,
              "Upload " + output + " -> P1/L1.p190.~decimated_v1.zip.~uploading");
    const auto at = LogIndex("Decimating file:");
    ASSERT_LT(at + 4, static_cast<std::ptrdiff_t>(log.size()));
    EXPECT_EQ(std::vector<std::string>(log.begin() + at, log.begin() + at + 5),
              (std::vector<std::string>{"Decimating file:", "    " + input, "to",
                                        "    " + output + " > L1.p190.~decimated_v1", ""}));
    // The fake decimation writes "decimated", 9 bytes, which become both the uploaded size and the
    // server's content.
    EXPECT_EQ(queue.Row(1).uploaded_size, 9); // "decimated"
    EXPECT_EQ(server.Files().at("P1/L1.p190.~decimated_v1.zip"), "decimated");
}

TEST_F(MainProcessTest, AnArchiveHoldingSeveralFilesIsNotDecimated) {
    Parms().p1_run_upload = true;
    Parms().p1_run_decimate = true;
    QueueArchive("P1/L2.zip", UploadFileType::P1, {{"L2.p190", "a\n"}, {"L3.p190", "b\n"}});
    ASSERT_TRUE(Run());

    // The message names only the archive's file name. The file fails before any step is made.
    const std::string text = "Can only decimate an archive holding a single file: L2.zip";
    EXPECT_TRUE(Logged(text));
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(queue.Row(1).err_msg, "File processing failed: " + text);
    EXPECT_TRUE(steps->Records().empty());
}

TEST_F(MainProcessTest, AQueuedArchiveIsSentAsItIsAndNeverDeletedAsAnIntermediate) {
    Parms().sps_run_upload = true;
    Parms().sps_run_zip = true;
    Parms().delete_intermediate = true;
    // A queued archive is not zipped again; the upload's source is the archive itself.
    QueueArchive("SPS/A.zip", UploadFileType::SPS, {{"A.s", "S line\n"}});
    ASSERT_TRUE(Run());

    const std::string archive = PathOf("SPS/A.zip");
    ASSERT_FALSE(steps->Records().empty());
    EXPECT_EQ(steps->Records()[0]->description, "Upload " + archive + " -> SPS/A.zip.~uploading");
    // With `delete_intermediate` on, the archive stays and its local checksum file is deleted. The
    // uploaded size is the archive's size on disk.
    EXPECT_TRUE(std::filesystem::exists(archive));
    EXPECT_FALSE(Logged("Deleting zipped file:"));
    EXPECT_TRUE(Logged("Deleting checksum file:"));
    EXPECT_FALSE(std::filesystem::exists(archive + ".cs.txt"));
    EXPECT_EQ(queue.Row(1).uploaded_size, static_cast<std::int64_t>(std::filesystem::file_size(archive)));
}

TEST_F(MainProcessTest, IntermediatesOfAFailingFileAreDeletedBeforeTheFailureIsBooked) {
    Parms().p2_run_upload = true;
    Parms().p2_run_zip = true;
    Parms().delete_intermediate = true;
    Queue("P2/a.p294", UploadFileType::P2);
    steps->scripts = [](const StepRecord& record) {
        return record.type == StepType::Upload ? Script::Fail("Unable to upload file") : Script{};
    };
    ASSERT_TRUE(Run());

    // The zipped file is deleted and logged before the failure line, and is gone once the run
    // ends.
    EXPECT_LT(LogIndex("Deleting zipped file:"), LogIndex("File processing failed: Unable to upload file"));
    EXPECT_FALSE(std::filesystem::exists(PathOf("P2/a.p294.~zipped.zip")));
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Failed));
}

// A decimation that failed or was cancelled wrote nothing: the file under its output name is not this file's
// to delete.
TEST_F(MainProcessTest, AFailedDecimationLeavesTheFileUnderItsOutputName) {
    Parms().p1_run_upload = true;
    Parms().p1_run_decimate = true;
    Parms().delete_intermediate = true;
    Queue("P1/L1.p190", UploadFileType::P1);
    // A file already lies at the name that decimation would write.
    const std::string older = PathOf("P1/L1.p190.~decimated_v1.zip");
    TestSupport::WriteFile(older, "an older output");
    steps->scripts = [](const StepRecord& record) {
        return record.type == StepType::Decimate ? Script::Fail("The decimated file is damaged") : Script{};
    };
    ASSERT_TRUE(Run());

    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_FALSE(Logged("Deleting decimated file:"));
    EXPECT_EQ(TestSupport::ReadFile(older), "an older output");
}

struct StepFailureCase {
    std::string name;
    StepType failing;
    // The ending replaces the plain failure: the step fails, throws, or is not made at all.
    Script::Ending ending;
};

class StepFailureTest : public MainProcessTest, public ::testing::WithParamInterface<StepFailureCase> {};

// The error list alone tells: a step that threw has its text there and is a failed file like any other. A
// step that could not be made or started never runs, and fails the file the same way instead of holding
// the run.
TEST_P(StepFailureTest, AStepThatFailsOrThrowsFailsTheFile) {
    const StepFailureCase& c = GetParam();
    Parms().p1_run_upload = true;
    // The preparing switch is on only in its own cases. Upload and rename cases therefore run the
    // upload chain alone.
    Parms().p1_run_decimate = c.failing == StepType::Decimate;
    Parms().p1_run_zip = c.failing == StepType::Zip;
    Queue("P1/L1.p190", UploadFileType::P1);
    steps->scripts = [&](const StepRecord& record) {
        if (record.type != c.failing)
            return Script{};
        Script script = Script::Fail("boom");
        script.ending = c.ending;
        return script;
    };
    ASSERT_TRUE(Run());

    EXPECT_EQ(StoredStatuses(1), (std::vector<std::string>{"Processing", "Failed"}));
    EXPECT_EQ(queue.Row(1).err_msg, "File processing failed: boom\n");
    EXPECT_EQ(queue.Row(1).num_failed_uploads, 1);
    // After a failed decimation or zip, the failing step is the only one made.
    if (c.failing == StepType::Decimate || c.failing == StepType::Zip) {
        EXPECT_EQ(steps->Records().size(), 1u) << "no upload after a failed preparation";
    }
    // Whatever failed, the final name never reaches the server.
    EXPECT_FALSE(server.Files().contains("P1/L1.p190"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepFailureTest,
    ::testing::Values(StepFailureCase{"DecimationFails", StepType::Decimate, Script::Ending::Fail},
                      StepFailureCase{"DecimationThrows", StepType::Decimate, Script::Ending::Throw},
                      StepFailureCase{"DecimationNotMade", StepType::Decimate, Script::Ending::NotMade},
                      StepFailureCase{"ZipFails", StepType::Zip, Script::Ending::Fail},
                      StepFailureCase{"ZipThrows", StepType::Zip, Script::Ending::Throw},
                      StepFailureCase{"ZipNotMade", StepType::Zip, Script::Ending::NotMade},
                      StepFailureCase{"UploadThrows", StepType::Upload, Script::Ending::Throw},
                      StepFailureCase{"UploadNotMade", StepType::Upload, Script::Ending::NotMade},
                      StepFailureCase{"RenameThrows", StepType::Rename, Script::Ending::Throw},
                      StepFailureCase{"RenameNotMade", StepType::Rename, Script::Ending::NotMade}),
    [](const auto& info) { return info.param.name; });

// The real zip step, the other steps fake.
class RealZipFactory : public FakeSteps::FakeStepFactory {
public:
    using FakeStepFactory::FakeStepFactory;
    std::unique_ptr<App::ThreadableProcess> CreateZip(const std::string& zipPath,
                                                      const std::string& filePath) override {
        // The fake is called so the zip is recorded among the steps; the process it returns is
        // dropped at once. The real zip from `DefaultStepFactory` is what runs.
        FakeStepFactory::CreateZip(zipPath, filePath);
        return Domain::DefaultStepFactory().CreateZip(zipPath, filePath);
    }
};

class RealZipTest : public MainProcessTest {
protected:
    // Passes a maker that builds `RealZipFactory` on the same fake server.
    RealZipTest()
        : MainProcessTest([](FakeSteps::FakeServer& s) { return std::make_unique<RealZipFactory>(s); }) {}
};

// Other threads run meanwhile, so the zip step must not change the process's current folder.
TEST_F(RealZipTest, TheZipEntryIsTheBareFileNameAndTheCurrentFolderStays) {
    Parms().sps_run_zip = true;
    // An empty file still gets an archive holding one entry with its bare name.
    const int empty = Queue("SPS/empty.s", UploadFileType::SPS, "");
    const int full = Queue("SPS/full.r", UploadFileType::SPS, "R line\n");
    const auto folder = std::filesystem::current_path();
    ASSERT_TRUE(Run());

    EXPECT_EQ(std::filesystem::current_path(), folder);
    EXPECT_EQ(App::ListZipEntries(PathOf("SPS/empty.s.~zipped.zip")), std::vector<std::string>{"empty.s"});
    EXPECT_EQ(App::ListZipEntries(PathOf("SPS/full.r.~zipped.zip")), std::vector<std::string>{"full.r"});
    for (const int id : {empty, full}) {
        EXPECT_EQ(queue.Row(id).upload_status, Domain::ToInt(UploadStatus::Processed));
        // With no upload switched on, the row's uploaded size still equals the size of the real
        // archive on disk.
        EXPECT_EQ(queue.Row(id).uploaded_size,
                  static_cast<std::int64_t>(std::filesystem::file_size(queue.Row(id).path + ".~zipped.zip")));
    }
}

// A user's own archive of the file, under the name the server gets, is neither written over nor deleted.
TEST_F(RealZipTest, AUsersArchiveBesideTheFileIsLeftAlone) {
    Parms().sps_run_zip = Parms().sps_run_upload = true;
    Parms().delete_intermediate = true;
    const int id = Queue("SPS/A.s", UploadFileType::SPS, "S line\n");
    TestSupport::WriteFile(PathOf("SPS/A.s.zip"), "the user's own archive");
    ASSERT_TRUE(Run());

    EXPECT_EQ(queue.Row(id).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(TestSupport::ReadFile(PathOf("SPS/A.s.zip")), "the user's own archive");
    // After the run, the folder holds only the source and the user's archive. The zipped
    // intermediate and its checksum were deleted.
    EXPECT_EQ(TestSupport::FolderNames(PathOf("SPS")), (std::vector<std::string>{"A.s", "A.s.zip"}));
    EXPECT_TRUE(Logged("Deleting zipped file:"));
    // The first step is the zip, so the second is the upload. The local archive carries
    // ".~zipped", so it never takes the user's "A.s.zip" name, though the remote name is
    // "SPS/A.s.zip".
    EXPECT_EQ(steps->Records()[1]->description,
              "Upload " + PathOf("SPS/A.s.~zipped.zip") + " -> SPS/A.s.zip.~uploading");
}

// Stops

struct StopCase {
    std::string name;
    StepType held;
    std::string description; // of the held step; "" for the first of its type
    bool letCurrentFinish;
    // `cancelLines` are the lines the log must hold when the held step is cancelled.
    std::vector<std::string> cancelLines;
};

class StopDuringStepTest : public MainProcessTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuringStepTest, EndsTheRunAfterTheCurrentFile) {
    const StopCase& c = GetParam();
    // A held decimation runs the P1 chain. Every other case runs the P2 chain with zipping, whose
    // remote names end in ".zip".
    const bool p1 = c.held == StepType::Decimate;
    Parms().p1_run_upload = p1;
    Parms().p1_run_decimate = p1;
    Parms().p2_run_upload = !p1;
    Parms().p2_run_zip = !p1;
    const int first = p1 ? Queue("P1/a.p190", UploadFileType::P1) : Queue("P2/a.p294", UploadFileType::P2);
    const int second = p1 ? Queue("P1/b.p190", UploadFileType::P1) : Queue("P2/b.p294", UploadFileType::P2);
    // An earlier error text on the first file shows whether a file put back regains its old row.
    queue.rows[static_cast<size_t>(first - 1)].err_msg = "File processing failed: an earlier attempt";
    const auto gate = std::make_shared<Gate>();
    Hold(c.held, c.description, gate);
    ASSERT_TRUE(process->Start());
    const auto held = WaitForStep(c.held, c.description);
    ASSERT_TRUE(held);

    // `Stop(true)` lets the held step finish once its gate opens. `Stop(false)` cancels it.
    process->Stop(c.letCurrentFinish);
    if (c.letCurrentFinish)
        gate->Open();
    ASSERT_TRUE(WaitForCompletion(0));
    // Opened again in every case, so no held step is left waiting at the gate.
    gate->Open();

    EXPECT_EQ(held->cancelled.load(), !c.letCurrentFinish);
    EXPECT_TRUE(Logged("Stopping file processing"));
    // The second file waits: the run did not complete.
    EXPECT_TRUE(Logged("File processing stopped"));
    EXPECT_FALSE(Logged("File processing complete"));
    for (const std::string& line : c.cancelLines)
        EXPECT_TRUE(Logged(line)) << line;
    // The second file is never taken: it has no booking and stays Pending.
    EXPECT_EQ(queue.Row(second).upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_TRUE(StoredStatuses(second).empty());
    if (c.letCurrentFinish) {
        EXPECT_EQ(StoredStatuses(first), (std::vector<std::string>{"Processing", "Processed"}));
        return;
    }
    // Not booked: the file goes back to the queue as it was and heads the next run.
    EXPECT_EQ(StoredStatuses(first), (std::vector<std::string>{"Processing", "Pending"}));
    EXPECT_EQ(queue.Row(first).upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(queue.Row(first).err_msg, "File processing failed: an earlier attempt");
    EXPECT_TRUE(Logged("File processing was stopped, the file is queued again:"));
    // A stop asked for by the user leaves no stop reason.
    EXPECT_EQ(process->GetStopReason(), "");
    // The next run takes the file that was put back and then the second file.
    ASSERT_TRUE(Run());
    EXPECT_EQ(queue.Row(first).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(queue.Row(second).upload_status, Domain::ToInt(UploadStatus::Processed));
}

// Any cancelled step of the upload chain (the upload, a delete or a rename) yields the same three
// lines.
const std::vector<std::string> UploadCancelLines = {"Cancelling current upload", "Cancelling upload",
                                                    "Deleting uploaded file after error:"};

// Decimation, zip and upload are held by type. A delete or rename is held by its description, so a
// specific remote step of the P2 chain is chosen.
INSTANTIATE_TEST_SUITE_P(
    Steps, StopDuringStepTest,
    ::testing::Values(StopCase{"CancelDecimation", StepType::Decimate, "", false, {"Cancelling decimation"}},
                      StopCase{"FinishDecimation", StepType::Decimate, "", true, {}},
                      StopCase{"CancelZip", StepType::Zip, "", false, {"Cancelling zip"}},
                      StopCase{"FinishZip", StepType::Zip, "", true, {}},
                      StopCase{"CancelUpload", StepType::Upload, "", false, UploadCancelLines},
                      StopCase{"FinishUpload", StepType::Upload, "", true, {}},
                      StopCase{"CancelDeleteOfOldTarget", StepType::Delete, "Delete P2/a.p294.zip", false,
                               UploadCancelLines},
                      StopCase{"FinishDeleteOfOldTarget", StepType::Delete, "Delete P2/a.p294.zip", true, {}},
                      StopCase{"CancelChecksumRename", StepType::Rename,
                               "Rename P2/a.p294.zip.~uploading.cs.txt -> P2/a.p294.zip.cs.txt", false,
                               UploadCancelLines},
                      StopCase{"FinishChecksumRename",
                               StepType::Rename,
                               "Rename P2/a.p294.zip.~uploading.cs.txt -> P2/a.p294.zip.cs.txt",
                               true,
                               {}}),
    [](const auto& info) { return info.param.name; });

// A stop during the clean-up after a failure ends the file at once, while the clean-up's delete still runs.
TEST_F(MainProcessTest, TheLateEndOfAStepFromAStoppedRunIsDroppedAndHoldsOffTheNextRun) {
    Parms().p2_run_upload = true;
    const int file = Queue("P2/a.p294", UploadFileType::P2);
    const auto gate = std::make_shared<Gate>();
    // Only the first upload fails. The run after the stop then sends the file.
    bool failedOnce = false;
    steps->scripts = [&](const StepRecord& record) {
        if (record.type == StepType::Upload && !failedOnce) {
            failedOnce = true;
            return Script::Fail("Unable to upload file");
        }
        // The clean-up's first delete, of the first attempt only, stays in its call even when cancelled.
        if (record.description == "Delete P2/a.p294.~uploading" && steps->Records().size() == 2)
            return Script::Held(gate, true);
        return Script{};
    };
    ASSERT_TRUE(process->Start());
    const auto straggler = WaitForStep(StepType::Delete, "Delete P2/a.p294.~uploading");
    ASSERT_TRUE(straggler);

    // The stop ends the run before this call returns: completion is seen at once, with the file
    // booked back to Pending, while the cancelled delete is still blocked on its thread.
    process->Stop(false);
    EXPECT_EQ(queue.completions, 1);
    EXPECT_FALSE(process->IsRunning());
    EXPECT_TRUE(straggler->cancelled);
    EXPECT_EQ(StoredStatuses(file), (std::vector<std::string>{"Processing", "Pending"}));
    // A new run is refused while the late step is still out.
    EXPECT_FALSE(process->Start());

    const auto calls = queue.calls.size();
    const auto lines = log.size();
    gate->Open();
    // Once the gate opens, the late step ends and `Start` succeeds again.
    ASSERT_TRUE(pump.WaitUntil([&] { return process->Start(); }));
    // Nothing of the late end reached the observer or the log: what follows is the new run's.
    ASSERT_GT(queue.calls.size(), calls);
    // The first call after the late end is the new run's booking of the file as Processing.
    EXPECT_EQ(queue.calls[calls], "UpdateFile 1 Processing");
    ASSERT_GT(log.size(), lines + 2);
    EXPECT_EQ(std::vector<std::string>(log.begin() + lines, log.begin() + lines + 3),
              (std::vector<std::string>{"", Banner, "Starting file processing"}));
    ASSERT_TRUE(WaitForCompletion(1));
    EXPECT_EQ(queue.Row(file).upload_status, Domain::ToInt(UploadStatus::Processed));
}

TEST_F(MainProcessTest, DestroyingTheProcessCancelsTheRunningStepAndWaitsForIt) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    const auto gate = std::make_shared<Gate>();
    Hold(StepType::Upload, "", gate);
    ASSERT_TRUE(process->Start());
    const auto upload = WaitForStep(StepType::Upload);
    ASSERT_TRUE(upload);
    const auto calls = queue.calls.size();

    // Destroying the process cancels the held upload and waits for it. After the events are
    // pumped, no further call reaches the observer.
    process.reset();
    EXPECT_TRUE(upload->cancelled);
    pump.ProcessEvents();
    EXPECT_EQ(queue.calls.size(), calls);
    gate->Open();
}

// Database failures

struct DatabaseCase {
    std::string name;
    std::function<void(FakeQueue&)> breakQueue;
    std::vector<std::string> warnings;
    // The statuses of row 1 as the bookings recorded them; empty means the file was never booked.
    std::vector<std::string> stored; // statuses of row 1 as stored
    std::string stopReason{};
};

class DatabaseFailureTest : public MainProcessTest, public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(DatabaseFailureTest, TheRunStillReachesItsEnd) {
    const DatabaseCase& c = GetParam();
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    c.breakQueue(queue);
    // Whatever broke, the run still completes, since `Run` waits for `ProcessingComplete`.
    ASSERT_TRUE(Run());

    std::vector<std::string> warnings;
    for (const std::string& line : log) {
        if (line.starts_with("WARN: "))
            warnings.push_back(line);
    }
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(StoredStatuses(1), c.stored);
    EXPECT_EQ(process->GetStopReason(), c.stopReason);
    EXPECT_FALSE(process->IsRunning());
    // When the file was never booked or ended Failed, no step may have been made.
    if (c.stored.empty() || c.stored.back() == "Failed") {
        EXPECT_TRUE(steps->Records().empty());
    }
    if (!c.stored.empty() && c.stored.back() == "Failed") {
        // A file that left the queue fails with this text.
        EXPECT_EQ(queue.Row(1).err_msg, "File processing failed: File is no longer queued for processing");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DatabaseFailureTest,
    ::testing::Values(
        // The row went away during the run: no step runs, yet the upload machine reaches its end.
        DatabaseCase{
            "NoRowLeftAtUpload",
            [](FakeQueue& queue) { queue.count = [calls = 0]() mutable { return ++calls == 1 ? 1 : 0; }; },
            {"WARN: File is no longer queued for processing"},
            {"Processing", "Failed"}},
        DatabaseCase{"CountThrows",
                     [](FakeQueue& queue) {
                         // The run ends with the warning alone; nothing is booked and no stop
                         // reason is set.
                         queue.count = []() -> int { throw std::runtime_error("DB error: locked"); };
                     },
                     {"WARN: DB Access Failed: DB error: locked"},
                     {}},
        DatabaseCase{
            "NextFileThrows",
            [](FakeQueue& queue) {
                // A failed read yields two warnings, and the second becomes the stop reason.
                queue.next = []() -> UploadFile { throw std::runtime_error("DB error: locked"); };
            },
            {"WARN: DB Access Failed: DB error: locked", "WARN: Unable to read the next file to process"},
            {},
            "Unable to read the next file to process"},
        // The manager's answer after a failed read: a default record, which is no file to book.
        DatabaseCase{"NextFileIsTheDefaultRecord",
                     [](FakeQueue& queue) { queue.next = [] { return UploadFile{}; }; },
                     {"WARN: Unable to read the next file to process"},
                     {},
                     "Unable to read the next file to process"},
        // The database refuses to take the file: not another run's doing, so the run ends and says why.
        DatabaseCase{
            "ClaimThrows",
            [](FakeQueue& queue) { queue.failClaims = true; },
            {"WARN: DB Access Failed: DB error: database is locked",
             "WARN: The database refused to take the next file for processing (DB error: database is "
             "locked)"},
            {},
            "The database refused to take the next file for processing (DB error: database is locked)"},
        DatabaseCase{"UpdatesThrow",
                     [](FakeQueue& queue) {
                         // Each booking is recorded and then throws, so two warnings are logged.
                         // The statuses stored are still Processing then Processed.
                         queue.failUpdates = true;
                         // The failed bookings leave the row waiting: count it once only.
                         queue.count = [calls = 0]() mutable { return ++calls <= 2 ? 1 : 0; };
                     },
                     {"WARN: DB Access Failed: DB error: disk I/O error",
                      "WARN: DB Access Failed: DB error: disk I/O error"},
                     {"Processing", "Processed"}}),
    [](const auto& info) { return info.param.name; });

// Outages

// A server that could not be reached, by default; the warning names what happened, then the step's errors.
struct OutageCase {
    std::string name;
    std::string step; // the description of the step whose connection fails
    App::ConnectionFailure failure = App::ConnectionFailure::NoAnswer;
    // The step's error lines are joined with "; " in the warning, and the trailing line end is
    // dropped. Example: "Unable to open FTP connection\nError 7: Connection refused\n" becomes
    // "Unable to open FTP connection; Error 7: Connection refused".
    std::string errors = "Unable to open FTP connection\nError 7: Connection refused\n";
    std::string warning = "Unable to reach the server, file processing stops; the file stays queued for "
                          "the next run: Unable to open FTP connection; Error 7: Connection refused";
};

class OutageTest : public MainProcessTest, public ::testing::WithParamInterface<OutageCase> {};

// Not the file's fault: it waits as it was, uncharged, the server is not asked for any clean-up, and the run
// ends, so the files behind it are not tried against a server that is gone either.
TEST_P(OutageTest, AFailedConnectionLeavesTheFileWaitingAndEndsTheRun) {
    const OutageCase& c = GetParam();
    Parms().p2_run_upload = true;
    const int first = Queue("P2/a.p294", UploadFileType::P2, "new");
    const int second = Queue("P2/b.p294", UploadFileType::P2);
    // The file carries one earlier failure, which must stay 1 through the outage.
    queue.rows[0].num_failed_uploads = 1;
    const std::string step = Utils::ReplaceText(c.step, "<file>", PathOf("P2/a.p294"), true);
    steps->scripts = [&](const StepRecord& record) {
        return record.description == step ? Script::LoseConnection(c.errors, c.failure) : Script{};
    };
    ASSERT_TRUE(Run());

    // Exactly one warning is logged, and the failing step is the last one made: nothing is cleaned
    // up on the server.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const auto& line) { return line.starts_with("WARN"); }), 1);
    EXPECT_TRUE(Logged("WARN: " + c.warning));
    EXPECT_EQ(steps->Descriptions().back(), step);
    EXPECT_FALSE(Logged("Deleting uploaded file after error:"));
    const UploadFile& row = queue.Row(first);
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(row.num_failed_uploads, 1);
    // The row keeps the warning as its error text, without the failure prefix.
    EXPECT_EQ(row.err_msg, c.warning);
    // The reason the window shows: the warning's heading and its detail, without what the warning adds.
    const std::string stops = ", file processing stops; the file stays queued for the next run: ";
    const std::size_t joint = c.warning.find(stops);
    ASSERT_NE(joint, std::string::npos);
    // Worked example: "Unable to reach the server" + ": " + "Unable to open FTP connection; Error
    // 7: Connection refused".
    EXPECT_EQ(process->GetStopReason(),
              c.warning.substr(0, joint) + ": " + c.warning.substr(joint + stops.size()));
    EXPECT_TRUE(StoredStatuses(second).empty());
    EXPECT_TRUE(Logged("File processing stopped"));
    EXPECT_FALSE(Logged("File processing complete"));

    // The next run starts again with the same file.
    steps->scripts = {};
    // With the scripts cleared, the next run sends the first file and then the second. The failure
    // count stays 1.
    ASSERT_TRUE(Run());
    EXPECT_EQ(queue.Row(first).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(queue.Row(first).num_failed_uploads, 1);
    EXPECT_EQ(queue.Row(second).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(server.Files().at("P2/a.p294"), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OutageTest,
    ::testing::Values(
        OutageCase{"AtTheUpload", "Upload <file> -> P2/a.p294.~uploading"},
        OutageCase{"AtTheDeleteOfTheOldChecksum", "Delete P2/a.p294.cs.txt"},
        OutageCase{"AtTheRenameOfTheFile", "Rename P2/a.p294.~uploading -> P2/a.p294"},
        OutageCase{"AtTheRenameOfTheChecksumFile", "Rename P2/a.p294.~uploading.cs.txt -> P2/a.p294.cs.txt"},
        // The server answered: the warning says that it refused the login or failed.
        OutageCase{"LoginRefused", "Upload <file> -> P2/a.p294.~uploading",
                   App::ConnectionFailure::LoginRefused,
                   "Unable to open FTP connection\nUnable to connect, please check the connection "
                   "parameters\nError 67: 530 Login incorrect.\n",
                   "The server refused the login, file processing stops; the file stays queued for the next "
                   "run: Unable to open FTP connection; Unable to connect, please check the connection "
                   "parameters; Error 67: 530 Login incorrect."},
        OutageCase{"ServerFailed", "Rename P2/a.p294.~uploading -> P2/a.p294",
                   App::ConnectionFailure::ServerFailed,
                   "Unable to rename file: 500 OOPS: priv_sock_get_int\n",
                   "The server failed, file processing stops; the file stays queued for the next run: Unable "
                   "to rename file: 500 OOPS: priv_sock_get_int"}),
    [](const auto& info) { return info.param.name; });

// A server without room for the file is no fault of the file: it fails uncharged, the clean-up removes what
// the upload left, and the run goes on; the next file that fails for a reason of its own is charged.
TEST_F(MainProcessTest, AServerWithoutRoomFailsTheFileUnchargedAndTheRunGoesOn) {
    Parms().p2_run_upload = true;
    const int full = Queue("P2/a.p294", UploadFileType::P2);
    const int refused = Queue("P2/b.p294", UploadFileType::P2);
    const int sent = Queue("P2/c.p294", UploadFileType::P2, "c");
    queue.rows[0].num_failed_uploads = 1;
    // The failure text of a full server; the row's error text adds the failure prefix and a
    // trailing line end.
    const std::string noRoom = "Unable to upload file\nError 18: the server's disk is full: 452 No room";
    steps->scripts = [&](const StepRecord& record) {
        if (record.description == "Upload " + PathOf("P2/a.p294") + " -> P2/a.p294.~uploading")
            return Script::ServerFull(noRoom);
        if (record.description == "Upload " + PathOf("P2/b.p294") + " -> P2/b.p294.~uploading")
            return Script::Fail("Unable to upload file");
        return Script{};
    };
    ASSERT_TRUE(Run());

    // The full server's file fails with its count still 1 and its temporary upload cleaned up. The
    // next file, failing on its own, goes from 0 to 1, and the run goes on to send the third file.
    EXPECT_EQ(queue.Row(full).upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(queue.Row(full).num_failed_uploads, 1);
    EXPECT_EQ(queue.Row(full).err_msg, "File processing failed: " + noRoom + "\n");
    EXPECT_TRUE(Logged("Deleting uploaded file after error:"));
    EXPECT_EQ(queue.Row(refused).upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(queue.Row(refused).num_failed_uploads, 1);
    EXPECT_EQ(queue.Row(sent).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(server.Files().at("P2/c.p294"), "c");
}

// The clean-up after a failure of the file meets a server that went away: the file is not charged for it.
TEST_F(MainProcessTest, AFailedConnectionDuringTheCleanUpLeavesTheFileUncharged) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    steps->scripts = [](const StepRecord& record) {
        if (record.type == StepType::Upload)
            return Script::Fail("Unable to upload file: refused");
        return record.type == StepType::Delete ? Script::LoseConnection("Unable to open FTP connection")
                                               : Script{};
    };
    ASSERT_TRUE(Run());

    // Two steps are made: the failing upload and the first clean-up delete, which lost the
    // connection. Nothing follows them.
    EXPECT_EQ(steps->Records().size(), 2u);
    // The file is back to Pending with no failure charged.
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(queue.Row(1).num_failed_uploads, 0);
}

// Files taken by another run

TEST_F(MainProcessTest, AFileAnotherRunTookIsLeftToIt) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    Queue("P2/b.p294", UploadFileType::P2);
    // Row 1 is taken by another run at its claim.
    queue.claimedElsewhere = [](int id) { return id == 1; };
    ASSERT_TRUE(Run());

    // After the refused claim the run ends: row 2 is never claimed and no step is made, yet the
    // run still completes once.
    EXPECT_EQ(queue.claims, std::vector<int>{1});
    EXPECT_TRUE(Logged("File could not be taken for processing, it is left for a later run:"));
    EXPECT_TRUE(steps->Records().empty());
    EXPECT_TRUE(StoredStatuses(1).empty());
    EXPECT_EQ(queue.completions, 1);
}

TEST_F(MainProcessTest, ATakenFileLosesTheErrorTextOfItsLastAttempt) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    queue.rows[0].err_msg = "File processing failed: Unable to upload file";
    queue.rows[0].num_failed_uploads = 1;
    const auto gate = std::make_shared<Gate>();
    Hold(StepType::Upload, "", gate);
    ASSERT_TRUE(process->Start());
    ASSERT_TRUE(WaitForStep(StepType::Upload));

    // The first booking, made once the file is taken, is Processing with the error text cleared.
    // The failure count of the earlier attempt is kept.
    ASSERT_FALSE(queue.stored.empty());
    EXPECT_EQ(queue.stored.front().upload_status, Domain::ToInt(UploadStatus::Processing));
    EXPECT_EQ(queue.stored.front().err_msg, "");
    EXPECT_EQ(queue.Row(1).num_failed_uploads, 1);
    gate->Open();
    ASSERT_TRUE(WaitForCompletion(0));
}

TEST_F(MainProcessTest, AQueuedFileThatIsGoneIsLoggedWhenTheRunTakesIt) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    std::filesystem::remove(PathOf("P2/a.p294"));
    ASSERT_TRUE(Run());

    // The missing file is logged as two warning lines, the second holding the indented path, and
    // the file fails.
    const auto at = LogIndex("WARN: Queued file could not be found:");
    ASSERT_LT(at + 1, static_cast<std::ptrdiff_t>(log.size()));
    EXPECT_EQ(log[static_cast<size_t>(at) + 1], "WARN:     " + PathOf("P2/a.p294"));
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Failed));
}

// One remote name for two files

// Decimated, both archives would land on one name: the second fails before it is decimated over the first
// one's output, and before anything of it reaches the server, and says which file is there.
TEST_F(MainProcessTest, TwoArchivesHoldingOneEntryNameDoNotOverwriteEachOther) {
    Parms().p1_run_upload = true;
    Parms().p1_run_decimate = true;
    QueueArchive("P1/A.zip", UploadFileType::P1, {{"L1.p190", "first\n"}});
    QueueArchive("P1/B.zip", UploadFileType::P1, {{"L1.p190", "second\n"}});
    ASSERT_TRUE(Run());

    const std::string text =
        "Remote file P1/L1.p190.~decimated_v1.zip was already uploaded from another file: " +
        PathOf("P1/A.zip");
    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(queue.Row(2).upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(queue.Row(2).err_msg, "File processing failed: " + text);
    EXPECT_TRUE(Logged(text));
    const std::vector<std::string> descriptions = steps->Descriptions();
    // B's decimation is never made.
    EXPECT_EQ(
        std::count(descriptions.begin(), descriptions.end(), "Decimate " + PathOf("P1/B.zip") + " > L1.p190"),
        0);
    // Only A's decimated archive and its checksum reach the server.
    EXPECT_EQ(server.Files().size(), 2u);
}

// A user's archive sent as it is holds the name that the zip step would give the file it holds.
TEST_F(MainProcessTest, AZippedFileDoesNotReplaceAnUploadedArchiveOfTheSameName) {
    Parms().sps_run_upload = true;
    Parms().sps_run_zip = true;
    // The user's archive is queued first and sent as it is, under "SPS/A.s.zip". Zipping "A.s"
    // afterwards would give that same remote name.
    QueueArchive("SPS/A.s.zip", UploadFileType::SPS, {{"A.s", "user's copy\n"}});
    Queue("SPS/A.s", UploadFileType::SPS, "S line\n");
    ASSERT_TRUE(Run());

    EXPECT_EQ(queue.Row(1).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(queue.Row(2).upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(queue.Row(2).err_msg,
              "File processing failed: Remote file SPS/A.s.zip was already uploaded from another file: " +
                  PathOf("SPS/A.s.zip"));
    EXPECT_EQ(server.Files().at("SPS/A.s.zip"), TestSupport::ReadFile(PathOf("SPS/A.s.zip")));
}

// The history is read once per run however many files are sent: files uploaded in earlier runs and in this
// one still hold their names, and a new run reads the history afresh.
TEST_F(MainProcessTest, TheHistoryIsReadOncePerRunAndEveryUploadInItHoldsItsName) {
    Parms().p2_run_upload = true;
    const int old = Queue("P2/a.p294", UploadFileType::P2, "sent before");
    // Row 1 is marked Processed, so it is history and is not sent in this run.
    queue.rows[static_cast<size_t>(old - 1)].upload_status = Domain::ToInt(UploadStatus::Processed);
    // "P2/sub/a.p294" maps to the remote name "P2/a.p294", which row 1 already holds. Each of the
    // other files has its own name as its content.
    const int clash = Queue("P2/sub/a.p294", UploadFileType::P2, "same name");
    for (const char* name : {"P2/b.p294", "P2/c.p294", "P2/more/b.p294"})
        Queue(name, UploadFileType::P2, name);
    ASSERT_TRUE(Run());

    EXPECT_EQ(queue.historyReads, 1);
    EXPECT_EQ(queue.Row(clash).err_msg, "File processing failed: Remote file P2/a.p294 was already uploaded "
                                        "from another file: " +
                                            PathOf("P2/a.p294"));
    EXPECT_EQ(queue.Row(3).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(queue.Row(4).upload_status, Domain::ToInt(UploadStatus::Processed));
    // Row 5 maps to "P2/b.p294", which row 3 took earlier in the same run.
    EXPECT_EQ(queue.Row(5).err_msg, "File processing failed: Remote file P2/b.p294 was already uploaded "
                                    "from another file: " +
                                        PathOf("P2/b.p294"));

    // Sent again, the file keeps its own name.
    queue.rows[2].upload_status = Domain::ToInt(UploadStatus::Pending);
    ASSERT_TRUE(Run());
    EXPECT_EQ(queue.historyReads, 2);
    EXPECT_EQ(queue.Row(3).upload_status, Domain::ToInt(UploadStatus::Processed));
}

// Files still being written

struct ChangeCase {
    std::string name;
    // `change` alters the queued file on disk before the run starts.
    std::function<void(const std::string&)> change;
};

class ChangedFileTest : public MainProcessTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedFileTest, AFileThatChangedSinceItWasQueuedWaitsForALaterRun) {
    Parms().p2_run_upload = true;
    const int stable = Queue("P2/a.p294", UploadFileType::P2);
    const int growing = Queue("P2/b.p294", UploadFileType::P2, "first part");
    const std::string path = queue.Row(growing).path;
    GetParam().change(path);
    ASSERT_TRUE(Run());

    EXPECT_EQ(queue.Row(stable).upload_status, Domain::ToInt(UploadStatus::Processed));
    const auto at = LogIndex("File has changed since it was queued, it will be processed later:");
    ASSERT_LT(at + 1, static_cast<std::ptrdiff_t>(log.size()));
    EXPECT_EQ(log[static_cast<size_t>(at) + 1], "    " + path);
    const Utils::FileAttr attr = Utils::GetFileAttr(path);
    // The only booking is Pending, carrying the file's new size and time, so the next run finds it
    // unchanged and sends it.
    EXPECT_EQ(StoredStatuses(growing), std::vector<std::string>{"Pending"});
    EXPECT_EQ(queue.Row(growing).size, attr.Size);
    EXPECT_EQ(queue.Row(growing).modified_date.Value(), attr.LastWriteTime.Value());
    // No step mentions the changed file in this run.
    for (const auto& record : steps->Records())
        EXPECT_EQ(record->description.find("b.p294"), std::string::npos) << record->description;

    // Unchanged since it was put back: the next run sends it.
    ASSERT_TRUE(Run());
    EXPECT_EQ(queue.Row(growing).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(server.Files().count("P2/b.p294"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedFileTest,
                         ::testing::Values(ChangeCase{"Grown",
                                                      [](const std::string& path) {
                                                          // Grown: the content becomes longer while the old
                                                          // time is restored, so only the size differs.
                                                          const auto time =
                                                              std::filesystem::last_write_time(path);
                                                          TestSupport::WriteFile(path, "first part and more");
                                                          std::filesystem::last_write_time(path, time);
                                                      }},
                                           ChangeCase{"Rewritten",
                                                      [](const std::string& path) {
                                                          // Rewritten: the time moves on 5 seconds while the
                                                          // size stays.
                                                          std::filesystem::last_write_time(
                                                              path, std::filesystem::last_write_time(path) +
                                                                        std::chrono::seconds(5));
                                                      }}),
                         [](const auto& info) { return info.param.name; });

struct StepChangeCase {
    std::string name;
    StepType held;
};

class ChangeDuringStepTest : public MainProcessTest, public ::testing::WithParamInterface<StepChangeCase> {};

// What a step made of a file that changed under it is not all of the file: the file goes back to be watched,
// without a failure, and a later run sends it whole.
TEST_P(ChangeDuringStepTest, AFileThatChangesDuringItsStepIsPutBackWithoutAFailure) {
    const StepChangeCase& c = GetParam();
    const bool p1 = c.held == StepType::Decimate;
    Parms().p1_run_upload = Parms().p1_run_decimate = p1;
    Parms().p2_run_upload = !p1;
    Parms().p2_run_zip = c.held == StepType::Zip;
    Parms().delete_intermediate = true;
    const int id = p1 ? Queue("P1/a.p190", UploadFileType::P1) : Queue("P2/a.p294", UploadFileType::P2);
    const std::string path = queue.Row(id).path;
    const auto gate = std::make_shared<Gate>();
    // `std::exchange` returns the old flag and sets it, so only the first step of the held type
    // gets the gate.
    auto held = std::make_shared<bool>(false);
    steps->scripts = [&, held](const StepRecord& record) {
        if (record.type != c.held || std::exchange(*held, true))
            return Script{};
        // The transfer process fails an upload whose file changed; the other steps do not notice.
        Script script =
            c.held == StepType::Upload ? Script::Fail("File changed during upload: " + path) : Script{};
        script.gate = gate;
        return script;
    };
    ASSERT_TRUE(process->Start());
    ASSERT_TRUE(WaitForStep(c.held));
    // The file is rewritten while the step is held: "data and more" is 13 bytes, the size the row
    // must end with.
    TestSupport::WriteFile(path, "data and more");
    gate->Open();
    ASSERT_TRUE(WaitForCompletion(0));

    EXPECT_TRUE(Logged("File has changed since it was queued, it will be processed later:"));
    EXPECT_EQ(StoredStatuses(id), (std::vector<std::string>{"Processing", "Pending"}));
    EXPECT_EQ(queue.Row(id).num_failed_uploads, 0);
    EXPECT_EQ(queue.Row(id).size, 13);
    if (c.held != StepType::Upload) {
        // For decimation or zip, only the held step is made and only the source remains in its
        // folder; the intermediate was removed.
        EXPECT_EQ(steps->Records().size(), 1u) << "nothing is sent";
        EXPECT_EQ(TestSupport::FolderNames(std::filesystem::path(path).parent_path()),
                  std::vector<std::string>{std::filesystem::path(path).filename().string()});
    }

    ASSERT_TRUE(Run());
    EXPECT_EQ(queue.Row(id).upload_status, Domain::ToInt(UploadStatus::Processed));
}

INSTANTIATE_TEST_SUITE_P(Steps, ChangeDuringStepTest,
                         ::testing::Values(StepChangeCase{"Decimation", StepType::Decimate},
                                           StepChangeCase{"Zip", StepType::Zip},
                                           StepChangeCase{"Upload", StepType::Upload}),
                         [](const auto& info) { return info.param.name; });

// Progress

TEST_F(MainProcessTest, ProgressReachesTheObserverOnlyWhenWhatItShowsChanges) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    steps->scripts = [](const StepRecord& record) {
        Script script;
        if (record.type == StepType::Upload)
            script.progress = {{0.0, 0, "", "Uploading file: a.p294", "220 ready"},
                               {0.5, 0, "", "Uploading file: a.p294", "150 opening"},
                               {40.2, 0, "", "Uploading file: a.p294", "150 opening"},
                               {40.9, 0, "", "Uploading file: a.p294", "150 opening"},
                               {100.0, 0, "", "Uploading file: a.p294.cs.txt", "226 done"}};
        if (record.type == StepType::Delete)
            script.progress = {{50.0, 0, "", "Deleting", "250 ok"}};
        return script;
    };
    ASSERT_TRUE(Run());

    // Percents are shown as whole numbers: 0.0 and 0.5 both give 0, and 40.2 and 40.9 give one 40.
    // A progress call is made when the text or the whole percent changes. A message is reported
    // when it differs from the last one. The deletes' scripted progress does not reach the
    // observer, and each of the five steps ends with one `ClearProgress`.
    const auto begin = std::find(queue.calls.begin(), queue.calls.end(), "UpdateFile 1 Processing") + 1;
    const auto end = std::find(begin, queue.calls.end(), "UpdateFile 1 Processed");
    EXPECT_EQ(std::vector<std::string>(begin, end),
              (std::vector<std::string>{
                  "ShowProgress  0", "ShowProgress Uploading file: a.p294 0", "ReportMessage 220 ready",
                  "ReportMessage 150 opening", "ShowProgress Uploading file: a.p294 40",
                  "ShowProgress Uploading file: a.p294.cs.txt 100", "ReportMessage 226 done", "ClearProgress",
                  "ClearProgress", "ClearProgress", "ClearProgress", "ClearProgress"}));
    // The last step's end is cleared before it is handed on, so nothing follows the end of the run.
    EXPECT_EQ(queue.calls.back(), "ProcessingComplete");
}

TEST_F(MainProcessTest, PreparationStepsShowTheirItem) {
    Parms().p2_run_zip = true;
    Queue("P2/a.p294", UploadFileType::P2);
    steps->scripts = [](const StepRecord&) {
        Script script;
        // The step's own text is ignored. A preparing step shows "Zipping file: " followed by its
        // item, and 12.5 and 12.7 both give 12, so the second entry adds no call.
        script.progress = {{12.5, 0, "a.p294", "", ""}, {12.7, 0, "a.p294", "other text", ""}};
        return script;
    };
    ASSERT_TRUE(Run());
    const auto begin = std::find(queue.calls.begin(), queue.calls.end(), "UpdateFile 1 Processing") + 1;
    const auto end = std::find(begin, queue.calls.end(), "UpdateFile 1 Processed");
    EXPECT_EQ(std::vector<std::string>(begin, end),
              (std::vector<std::string>{"ShowProgress Zipping file:  0",
                                        "ShowProgress Zipping file: a.p294 12", "ClearProgress"}));
}

TEST_F(MainProcessTest, LaterStepsUseTheConnectionAsItIsWhenTheyStart) {
    Parms().p2_run_upload = true;
    Queue("P2/a.p294", UploadFileType::P2);
    const auto gate = std::make_shared<Gate>();
    Hold(StepType::Delete, "Delete P2/a.p294", gate);
    ASSERT_TRUE(process->Start());
    ASSERT_TRUE(WaitForStep(StepType::Delete, "Delete P2/a.p294"));
    // The host changes while the delete of the old target is held.
    appData.project.ftp_connection.details.host = "second.example";
    gate->Open();
    ASSERT_TRUE(WaitForCompletion(0));

    std::vector<std::string> hosts;
    for (const auto& record : steps->Records())
        hosts.push_back(record->details.host);
    // The upload and the two deletes ran before the change and used the first host. The two
    // renames started after it and used the second host.
    EXPECT_EQ(hosts, (std::vector<std::string>{"first.example", "first.example", "first.example",
                                               "second.example", "second.example"}));
}

} // namespace
