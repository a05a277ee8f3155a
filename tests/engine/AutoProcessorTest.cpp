#include "engine/AutoProcessor.h"

#include "app/LogStream.h"
#include "app/Logger.h"
#include "db/MainDB.h"
#include "db/MainDBFilters.h"
#include "db/SQLiteException.h"
#include "engine/KVNProject.h"
#include "engine/UploadFileManager.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WalCommits.h"
#include "tests/support/ZipFixtures.h"
#include "utils/FileUtils.h"
#include "utils/ProgramFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Domain::AutoProcessor;
using Domain::UploadFile;
using Domain::UploadFileType;
using Domain::UploadStatus;

constexpr char FoundNew[] = "Found new file, this will be monitored for size changes:";
constexpr char Queued[] = "Monitored file has not changed size, this will now be processed:";
constexpr char SizeChanged[] = "Monitored file size has changed, monitoring will continue.";
constexpr char TimeChanged[] =
    "Monitored file has been written since the last check, monitoring will continue.";
constexpr char Zipped[] = "File will not be processed because it is a zipped version of a file that is being "
                          "or has been processed.";
constexpr char SaveFailed[] = "WARN: DB Access Failed: unable to update file.";

// Keeps each line without its time stamp: "WARN: text" for a warning, the bare text for the other levels.
class CaptureStream : public LogStream {
public:
    explicit CaptureStream(std::vector<std::string>& lines) : lines(lines) {}
    void Write(const std::string& text) override {
        const std::string tagged = text.substr(std::string("yyyy-mm-dd hh:nn:ss ").size());
        lines.push_back(tagged.starts_with(": ") ? tagged.substr(2) : tagged);
    }
    void Clear() override { lines.clear(); }
    void WriteProgress(const std::string&, int, int, bool) override {}

private:
    std::vector<std::string>& lines;
};

std::vector<std::string> Paths(const std::vector<UploadFile>& files) {
    std::vector<std::string> paths;
    for (const UploadFile& file : files)
        paths.push_back(file.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

class AutoProcessorTest : public ::testing::Test {
protected:
    AutoProcessorTest() {
        project.project_root_dir = root;
        for (const std::string& folder :
             {project.P1Folder(), project.P2Folder(), project.SPSFolder(), project.OtherFolder()})
            fs::create_directories(folder);
        EXPECT_TRUE(manager.SetProject(dbPath, "North"));
        logger.AddStream(std::make_unique<CaptureStream>(log));
        logger.SetDebugEnabled(true);
    }

    // Files get explicit times, so that "unchanged" never depends on how fast the test runs.
    void Write(const std::string& path, const std::string& content, int seconds = 0) {
        TestSupport::WriteFile(path, content);
        SetTime(path, seconds);
    }
    void SetTime(const std::string& path, int seconds) {
        fs::last_write_time(path, base + std::chrono::seconds(seconds));
    }

    // One pass; its log replaces the previous one.
    void Pass() {
        log.clear();
        processor.Run();
    }

    bool Logged(const std::string& text, const std::string& path) const {
        const auto at = std::find(log.begin(), log.end(), text);
        return at != log.end() && at + 1 != log.end() && at[1] == "    " + path;
    }
    long Count(const std::string& text) const { return std::count(log.begin(), log.end(), text); }

    std::vector<std::string> Queue() { return Paths(manager.GetNotProcessedFiles()); }
    std::vector<std::string> Monitored() const {
        std::vector<std::string> paths;
        for (const auto& file : processor.GetMonitoredFiles())
            paths.push_back(file.path);
        return paths;
    }
    int Rows() { return manager.CountNotProcessed() + manager.CountProcessed(); }

    UploadFile SaveRow(const std::string& path, UploadStatus status, int failures = 0) {
        UploadFile file;
        file.path = path;
        file.upload_status = Domain::ToInt(status);
        file.num_failed_uploads = failures;
        EXPECT_TRUE(manager.SaveFile(file));
        return file;
    }

    TestSupport::TempDir dir;
    std::string root = dir.File("survey");
    std::string dbPath = dir.File("main_db.db");
    App::KVNProject project;
    Domain::UploadFileManager manager;
    std::vector<std::string> log;
    Logger logger{true}; // only time-stamped lines carry the level
    AutoProcessor processor{&project, &manager, &logger};
    const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::string p1 = root + "/P1";
};

TEST_F(AutoProcessorTest, EmptyPassLogsItsFrame) {
    project.process_parms.p1_run_upload = true;
    Pass();
    const std::string folder = "    " + root + "/P1";
    EXPECT_EQ(log, (std::vector<std::string>{"", "AUTOPROCESSING START", "Checking for new files.",
                                             "Checking for p190 files in folder:", folder,
                                             "Checking for p111 files in folder:", folder,
                                             "AUTOPROCESSING COMPLETE", ""}));
}

// The rows a pass queues reach the database in one commit, however many there are.
TEST_F(AutoProcessorTest, APassQueuesItsFilesInOneCommit) {
    project.process_parms.p1_run_upload = true;
    for (int i = 0; i < 5; ++i)
        Write(p1 + "/L" + std::to_string(i) + ".p190", "0123456789", 5);
    Pass();
    const int before = TestSupport::CountWalCommits(dbPath);
    Pass();
    EXPECT_EQ(Queue().size(), 5u);
    EXPECT_EQ(TestSupport::CountWalCommits(dbPath), before + 1);
    EXPECT_EQ(TestSupport::Shell(dbPath, "select count(*) from upload_file where upload_status = 0;"), "5\n");
}

TEST_F(AutoProcessorTest, NewFileIsQueuedOnTheSecondPassThatSeesItUnchanged) {
    const std::string path = p1 + "/L1.p190";
    Write(path, "0123456789", 5);
    Pass();
    EXPECT_TRUE(Logged(FoundNew, path));
    EXPECT_EQ(Rows(), 0);
    ASSERT_EQ(processor.GetMonitoredFiles().size(), 1u);
    const Domain::PotentialUploadFile watched = processor.GetMonitoredFiles()[0];
    EXPECT_EQ(watched.size, 10);
    EXPECT_EQ(watched.previous_size, 10);
    EXPECT_EQ(watched.upload_file_type, Domain::ToInt(UploadFileType::P1));

    Pass();
    EXPECT_TRUE(Logged("Checking monitored file:", path));
    EXPECT_TRUE(Logged(Queued, path));
    const UploadFile row = manager.GetFileByPath(path);
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(row.upload_file_type, Domain::ToInt(UploadFileType::P1));
    EXPECT_EQ(row.size, 10);
    EXPECT_EQ(row.modified_date, Utils::GetFileTime(path));
    EXPECT_TRUE(Monitored().empty());

    Pass(); // known to the database from now on
    EXPECT_EQ(Count("Checking potential file:"), 0);
    EXPECT_EQ(Rows(), 1);
}

// A file counts as written to the end only when two passes see the same size and the same time.
struct Observation {
    int size;
    int seconds;
};
struct StabilityCase {
    const char* name;
    std::vector<Observation> passes; // the file as each pass finds it; the last pass queues it
    const char* secondPassMessage;
};

// A name holding a carriage return and a line feed cannot forge a line of the log: read back from the log
// file, the name stays on its own line with both shown escaped, while the row keeps the name itself.
TEST_F(AutoProcessorTest, LineEndsInANameAreShownEscapedInTheLogFile) {
    const std::string logPath = dir.File("_kvn_log.txt");
    ASSERT_EQ(logger.AddFileStream(logPath, false), 1);
    const std::string path = p1 + "/x.p190\r\nRN: DELE x.p190";
    Write(path, "0123456789", 5);
    Pass();
    Pass();
    EXPECT_EQ(Queue(), std::vector<std::string>{path});

    const std::string shown = "    " + p1 + "/x.p190\\r\\nRN: DELE x.p190";
    std::vector<std::string> lines;
    std::string text = TestSupport::ReadFile(logPath);
    for (size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2))
        lines.push_back(text.substr(std::string("yyyy-mm-dd hh:nn:ss : ").size(), end - 22));
    EXPECT_EQ(text, "");
    EXPECT_GE(std::count(lines.begin(), lines.end(), shown), 2) << TestSupport::ReadFile(logPath);
    for (const std::string& line : lines)
        EXPECT_TRUE(line.find("RN: DELE") == std::string::npos || line == shown) << line;
}

TEST_F(AutoProcessorTest, QueuedOnlyAfterSizeAndTimeStayTheSame) {
    const StabilityCase cases[] = {
        {"steady", {{10, 0}, {10, 0}}, Queued},
        {"growing", {{10, 0}, {20, 1}, {30, 2}, {30, 2}}, SizeChanged},
        {"rewritten in place", {{10, 0}, {10, 7}, {10, 7}}, TimeChanged},
        {"older copy over it", {{10, 0}, {10, -60}, {10, -60}}, TimeChanged},
        {"shrinks to the first size", {{10, 0}, {20, 1}, {10, 2}, {10, 2}}, SizeChanged},
    };
    int index = 0;
    for (const StabilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = p1 + "/case" + std::to_string(index++) + ".p190";
        for (size_t pass = 0; pass < c.passes.size(); ++pass) {
            Write(path, std::string(c.passes[pass].size, 'x'), c.passes[pass].seconds);
            Pass();
            if (pass == 1) {
                EXPECT_EQ(Count(c.secondPassMessage), 1);
            }
            const bool last = pass + 1 == c.passes.size();
            EXPECT_EQ(manager.FileExists(path), last) << "pass " << pass + 1;
        }
        const UploadFile row = manager.GetFileByPath(path);
        EXPECT_EQ(row.size, c.passes.back().size);
        EXPECT_EQ(row.modified_date, Utils::GetFileTime(path));
    }
}

// A named pipe is no survey file, and opening it would block the pass: it is never listed, so never opened.
TEST_F(AutoProcessorTest, NamedPipeIsNeitherWatchedNorOpened) {
    const std::string path = p1 + "/L1.p190";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const std::string archive = p1 + "/L2.p190.zip";
    ASSERT_EQ(mkfifo(archive.c_str(), 0644), 0);
    Pass();
    Pass();
    EXPECT_TRUE(Monitored().empty());
    EXPECT_EQ(Rows(), 0);

    fs::remove(path);
    Write(path, "", 3);
    Pass();
    Pass();
    EXPECT_EQ(Queue(), std::vector<std::string>{path});
}

// One listing per switch; masks ignore letter case; only Other goes into sub-folders.
TEST_F(AutoProcessorTest, EachSwitchScansItsFolderForItsTypes) {
    const std::string p2 = project.P2Folder();
    const std::string sps = project.SPSFolder();
    const std::string other = project.OtherFolder();
    fs::create_directories(p2 + "/sub");
    fs::create_directories(other + "/deep/er");
    for (const std::string& path :
         {p2 + "/A.P294", p2 + "/b.p211", p2 + "/sub/c.p294", p2 + "/d.p190", p1 + "/E.p190", p1 + "/f.P111",
          p1 + "/g.txt", sps + "/h.S", sps + "/i.r", sps + "/j.x", other + "/k", other + "/deep/er/l.zip"})
        Write(path, "data");
    fs::create_directories(p1 + "/folder.p190");

    struct Case {
        bool Domain::UploadProcessParms::*upload;
        UploadFileType type;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {&Domain::UploadProcessParms::p2_run_upload, UploadFileType::P2, {p2 + "/A.P294", p2 + "/b.p211"}},
        {&Domain::UploadProcessParms::p1_run_upload, UploadFileType::P1, {p1 + "/E.p190", p1 + "/f.P111"}},
        {&Domain::UploadProcessParms::sps_run_upload, UploadFileType::SPS, {sps + "/h.S", sps + "/i.r"}},
        {&Domain::UploadProcessParms::other_run_upload,
         UploadFileType::Other,
         {other + "/deep/er/l.zip", other + "/k"}},
    };
    for (const Case& c : cases) {
        Domain::UploadProcessParms parms;
        parms.p1_run_upload = false;
        parms.*c.upload = true;
        project.process_parms = parms;
        AutoProcessor fresh(&project, &manager, &logger);
        log.clear();
        fresh.Run();
        std::vector<std::string> found;
        for (const auto& file : fresh.GetMonitoredFiles()) {
            found.push_back(file.path);
            EXPECT_EQ(file.upload_file_type, Domain::ToInt(c.type)) << file.path;
        }
        EXPECT_EQ(found, c.found);
        // Folders whose switch is off are not even listed.
        EXPECT_EQ(Count("Checking for p190 files in folder:"), c.type == UploadFileType::P1 ? 1 : 0);
        EXPECT_EQ(Count("Checking for s files in folder:"), c.type == UploadFileType::SPS ? 1 : 0);
    }
}

// Hidden files are taken, but hidden folders and links to folders are not entered; a link to another file
// of the project counts with the file's size.
TEST_F(AutoProcessorTest, OtherFolderRecursionRules) {
    project.process_parms.p1_run_upload = false;
    project.process_parms.other_run_upload = true;
    const std::string other = project.OtherFolder();
    fs::create_directories(other + "/.cache");
    fs::create_directories(other + "/day1");
    Write(other + "/.hidden", "a");
    Write(other + "/.cache/skipped.txt", "b");
    Write(other + "/day1/kept.txt", "c");
    Write(root + "/notes.txt", "0123456789");
    fs::create_directory_symlink(other + "/day1", other + "/loop");
    fs::create_symlink(root + "/notes.txt", other + "/linked.txt");
    Pass();
    EXPECT_EQ(Monitored(), (std::vector<std::string>{other + "/.hidden", other + "/day1/kept.txt",
                                                     other + "/linked.txt"}));
    EXPECT_EQ(processor.GetMonitoredFiles()[2].size, 10);
}

TEST_F(AutoProcessorTest, FilesKnownToTheDatabaseAreNotWatched) {
    Write(p1 + "/done.p190", "x");
    Write(p1 + "/new.p190", "x");
    SaveRow(p1 + "/done.p190", UploadStatus::Processed);
    Pass();
    EXPECT_EQ(Monitored(), std::vector<std::string>{p1 + "/new.p190"});
}

TEST_F(AutoProcessorTest, ArchivesHoldingASurveyFileAreQueuedUnderTheirOwnPath) {
    TestSupport::WriteZip(p1 + "/one.zip", {{"L1.P190", "survey"}});
    TestSupport::WriteZip(p1 + "/two.ZIP", {{"lines/L2.p190", "a"}, {"L2.p111", "b"}});
    TestSupport::WriteZip(p1 + "/notes.zip", {{"readme.txt", "c"}, {"p190/", ""}});
    Pass();
    // The archive with two survey files is one file: found once, and not queued at first sight.
    EXPECT_EQ(Count(FoundNew), 2);
    EXPECT_EQ(Monitored(), (std::vector<std::string>{p1 + "/one.zip", p1 + "/two.ZIP"}));
    EXPECT_EQ(Rows(), 0);

    Pass();
    EXPECT_EQ(Queue(), (std::vector<std::string>{p1 + "/one.zip", p1 + "/two.ZIP"}));
    EXPECT_EQ(manager.GetFileByPath(p1 + "/one.zip").upload_file_type, Domain::ToInt(UploadFileType::P1));
    EXPECT_EQ(Count(Queued), 2);
}

TEST_F(AutoProcessorTest, ZippedVersionOfAQueuedFileIsNeverQueued) {
    const std::string plain = p1 + "/X.p190";
    const std::string zipped = plain + ".zip";
    Write(plain, "survey");
    TestSupport::WriteZip(zipped, {{"X.p190", "survey"}});
    Pass();
    EXPECT_EQ(Monitored(), (std::vector<std::string>{plain, zipped}));

    // The plain file goes first; the archive is dropped from the watch and skipped in the same pass.
    Pass();
    EXPECT_EQ(Queue(), std::vector<std::string>{plain});
    EXPECT_TRUE(Logged(Zipped, zipped));
    EXPECT_EQ(Count("    " + zipped), 3); // dropped, checked, skipped
    EXPECT_TRUE(Monitored().empty());

    Pass(); // from now on the database says so before any check
    EXPECT_TRUE(Logged(Zipped, zipped));
    EXPECT_EQ(Count("Checking potential file:"), 0);
    EXPECT_TRUE(Monitored().empty());
    EXPECT_EQ(Rows(), 1);
}

TEST_F(AutoProcessorTest, ZippedVersionOfAFileDoneEarlierIsDroppedFromTheWatch) {
    const std::string zipped = p1 + "/Y.p190.zip";
    TestSupport::WriteZip(zipped, {{"Y.p190", "survey"}});
    Pass();
    EXPECT_EQ(Monitored(), std::vector<std::string>{zipped});
    SaveRow(p1 + "/Y.p190", UploadStatus::Failed); // e.g. queued by hand meanwhile
    Pass();
    EXPECT_TRUE(Monitored().empty());
    EXPECT_EQ(Count(Zipped), 2); // found again, and watched from before
    EXPECT_EQ(Rows(), 1);
}

// The zip step's own archives beside the files are never taken for survey files of their own.
TEST_F(AutoProcessorTest, TheZipStepsArchivesAreNeverWatched) {
    project.process_parms.sps_run_upload = true;
    const std::string sps = project.SPSFolder();
    Write(sps + "/A.s", "S line");
    TestSupport::WriteZip(sps + "/A.s.~zipped.zip", {{"A.s", "S line"}});
    TestSupport::WriteZip(sps + "/B.s.zip", {{"B.s", "S line"}});
    Pass();
    EXPECT_EQ(Monitored(), (std::vector<std::string>{sps + "/A.s", sps + "/B.s.zip"}));
}

// A survey file that paused longer than a pass and was uploaded, then grew: the rest must be sent too.
TEST_F(AutoProcessorTest, AnUploadedFileThatChangedIsWatchedAndQueuedAgain) {
    project.process_parms.p1_run_upload = true;
    const std::string grown = p1 + "/L1.p190";
    const std::string same = p1 + "/L2.p190";
    const std::string failed = p1 + "/L3.p190";
    for (const std::string& path : {grown, same, failed})
        Write(path, "first part", 5);
    Pass();
    Pass();
    ASSERT_EQ(Queue().size(), 3u);
    for (const std::string& path : {grown, same, failed}) {
        UploadFile row = manager.GetFileByPath(path);
        row.upload_status = Domain::ToInt(path == failed ? UploadStatus::Failed : UploadStatus::Processed);
        row.uploaded_size = row.size;
        ASSERT_TRUE(manager.SaveFile(row));
    }
    Pass();
    EXPECT_TRUE(Monitored().empty());

    Write(grown, "first part and the rest", 50);
    Write(failed, "first part and the rest", 50); // put back by the retries, if the project wants them
    Pass();
    EXPECT_TRUE(Logged("Uploaded file has changed since it was processed, it will be processed again once it "
                       "stops changing:",
                       grown));
    EXPECT_EQ(Monitored(), std::vector<std::string>{grown});
    EXPECT_TRUE(Queue().empty());

    Write(grown, "first part and the rest, and more", 60);
    Pass();
    EXPECT_TRUE(Queue().empty());
    Pass();
    EXPECT_EQ(Queue(), std::vector<std::string>{grown});
    const UploadFile row = manager.GetFileByPath(grown);
    EXPECT_EQ(row.size, 33);
    EXPECT_EQ(row.modified_date, Utils::GetFileTime(grown));
    EXPECT_EQ(manager.GetFileByPath(same).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(Rows(), 3);
}

// Only the engine's own temporary files, and only in the folders it writes to.
TEST_F(AutoProcessorTest, TemporaryFilesOfAnInterruptedRunAreRemoved) {
    project.process_parms.other_run_upload = true;
    const std::string lists = dir.File("lists");
    fs::create_directories(lists);
    project.process_parms.p2_line_list_file_path = lists + "/lines.csv";
    const std::vector<std::string> abandoned = {p1 + "/.L1.p190.~decimated_v1.zip.~korvane-a1b2c3d4.tmp",
                                                project.SPSFolder() + "/.~korvane-zz99zz99.tmp",
                                                lists + "/.lines.csv.cs.txt.~korvane-00000000.tmp"};
    const std::vector<std::string> kept = {p1 + "/.L1.p190.a1b2c3d4.tmp",
                                           project.OtherFolder() + "/.r.pdf.~korvane-a1b2c3d4.tmp"};
    for (const std::string& path : abandoned)
        Write(path, "half");
    for (const std::string& path : kept)
        Write(path, "someone else's");
    Pass();

    for (const std::string& path : abandoned) {
        EXPECT_FALSE(fs::exists(path)) << path;
        const std::vector<std::string> lines = {"Removed a temporary file left by an interrupted run:",
                                                "    " + path};
        EXPECT_NE(std::search(log.begin(), log.end(), lines.begin(), lines.end()), log.end()) << path;
    }
    for (const std::string& path : kept)
        EXPECT_EQ(TestSupport::ReadFile(path), "someone else's") << path;
}

// A line list an operator named like a temporary file is read by the pass, not removed as a leftover.
TEST_F(AutoProcessorTest, ALineListNamedLikeATemporaryFileIsQueuedNotRemoved) {
    const std::string path = project.P2Folder() + "/.lines.csv.~korvane-a1b2c3d4.tmp";
    project.process_parms.p2_run_line_list_upload = true;
    project.process_parms.p2_line_list_file_path = path;
    Write(path, "L1, 1, 2\n", 0);
    Pass();
    EXPECT_EQ(TestSupport::ReadFile(path), "L1, 1, 2\n");
    EXPECT_EQ(Count("Removed a temporary file left by an interrupted run:"), 0);
    EXPECT_EQ(Queue(), std::vector<std::string>{path});
}

TEST_F(AutoProcessorTest, LineListIsQueuedFirstAndThenWhenWrittenSince) {
    const std::string path = project.P2Folder() + "/lines.csv";
    project.process_parms.p2_run_line_list_upload = true;
    project.process_parms.p2_line_list_file_path = path;
    Pass();
    EXPECT_EQ(Count("Found line list file:"), 0);

    Write(path, "L1, 1, 2\n", 0);
    Pass();
    EXPECT_EQ(Count("Line list file will be uploaded."), 1);
    UploadFile row = manager.GetFileByPath(path);
    EXPECT_EQ(row.upload_file_type, Domain::ToInt(UploadFileType::P2LineList));
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(row.size, 9);

    // Unchanged: no database write, so the upload's result stays.
    row.upload_status = Domain::ToInt(UploadStatus::Processed);
    ASSERT_TRUE(manager.SaveFile(row));
    Pass();
    EXPECT_EQ(Count("Line list file has not changed since last upload, it will not be uploaded again."), 1);
    EXPECT_EQ(manager.GetFileByPath(path).upload_status, Domain::ToInt(UploadStatus::Processed));

    Write(path, "L1, 1, 2\nL2, 3, 4\n", 30);
    Pass();
    EXPECT_EQ(Count("Line list file has changed since last upload, it will be uploaded again."), 1);
    const UploadFile again = manager.GetFileByPath(path);
    EXPECT_EQ(again.id, row.id);
    EXPECT_EQ(again.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(again.size, 18);
    EXPECT_EQ(again.modified_date, Utils::GetFileTime(path));
    EXPECT_EQ(Rows(), 1);

    // After a restart it goes once more, changed or not.
    ASSERT_TRUE(manager.SaveFile(row));
    AutoProcessor restarted(&project, &manager, &logger);
    restarted.Run();
    EXPECT_EQ(manager.GetFileByPath(path).upload_status, Domain::ToInt(UploadStatus::Pending));

    project.process_parms.p2_run_line_list_upload = false;
    Pass();
    EXPECT_EQ(Count("Checking for line list file."), 0);
}

TEST_F(AutoProcessorTest, FailedFilesGoBackBelowTheRetryLimit) {
    struct Case {
        bool retry;
        int failures;
        UploadStatus after;
    };
    const Case cases[] = {
        {true, 0, UploadStatus::Pending}, {true, 2, UploadStatus::Pending}, {true, 3, UploadStatus::Failed},
        {true, 5, UploadStatus::Failed},  {false, 1, UploadStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.failures) + (c.retry ? " retry" : " no retry"));
        ASSERT_TRUE(manager.DeleteProcessed() && manager.DeleteNotProcessed());
        SaveRow("/failed.p190", UploadStatus::Failed, c.failures);
        project.process_parms.retry_failed_uploads = c.retry;
        Pass();
        const UploadFile row = manager.GetFileByPath("/failed.p190");
        EXPECT_EQ(row.upload_status, Domain::ToInt(c.after));
        EXPECT_EQ(row.num_failed_uploads, c.failures);
        EXPECT_EQ(Count("Retrying file with failed upload:"), c.after == UploadStatus::Pending ? 1 : 0);
    }
}

TEST_F(AutoProcessorTest, OnlyTheInformationLinesWithoutVerboseLogging) {
    logger.SetDebugEnabled(false);
    const std::string path = p1 + "/L1.p190";
    Write(path, "x");
    Pass();
    EXPECT_EQ(log, (std::vector<std::string>{FoundNew, "    " + path}));
}

// A save the database refuses: the file is forgotten and found again as new by the next pass.
TEST_F(AutoProcessorTest, FailedSaveIsAWarningAndTheFileIsWatchedAfresh) {
    {
        DB::MainDB db(dbPath, DB::SQLite::ReadWrite);
        ASSERT_TRUE(db.ProjectDao()->Delete(DB::IdFilter(manager.GetProject().id)));
    }
    const std::string path = p1 + "/L1.p190";
    Write(path, "x");
    Write(p1 + "/L2.p190", "y");
    Pass();
    Pass();
    EXPECT_EQ(Count(SaveFailed), 2);
    EXPECT_EQ(Count(Queued), 2); // the pass went on after the first failure
    EXPECT_EQ(log.back(), "");
    EXPECT_TRUE(Monitored().empty());
    Pass();
    EXPECT_TRUE(Logged(FoundNew, path));
}

TEST_F(AutoProcessorTest, UnreadableDatabaseEndsThePassWithAWarning) {
    Write(p1 + "/L1.p190", "x");
    fs::remove(dbPath);
    Pass();
    EXPECT_EQ(Count("WARN: DB Access Failed: unable to read the project's files."), 1);
    EXPECT_EQ(Count("AUTOPROCESSING COMPLETE"), 1);
    EXPECT_TRUE(Monitored().empty());
}

TEST_F(AutoProcessorTest, DatabaseThatCannotBeOpenedThrowsAsEveryManagerCallDoes) {
    fs::remove(dbPath);
    fs::create_directory(dbPath);
    EXPECT_THROW(processor.Run(), DB::SQLiteException);
}

TEST_F(AutoProcessorTest, ChangedProjectIsScannedAtTheNextPass) {
    Write(p1 + "/L1.p190", "x");
    Pass();
    const std::string otherRoot = dir.File("second");
    fs::create_directories(otherRoot + "/P1");
    Write(otherRoot + "/P1/M1.p190", "x");
    project.project_root_dir = otherRoot;
    Pass();
    EXPECT_EQ(Monitored(), (std::vector<std::string>{otherRoot + "/P1/M1.p190", p1 + "/L1.p190"}));
}

// Files from outside the project

// A link dropped into a watched folder must not carry a key, the program's own project file or another
// survey's file to the server; a link that stays inside the project is a file of the project.
TEST_F(AutoProcessorTest, LinksLeadingOutOfTheProjectAreNeverWatchedAndNamedOnce) {
    project.process_parms.p1_run_upload = true;
    project.process_parms.other_run_upload = true;
    const std::string secret = dir.File("id_rsa");
    const std::string projectFile = dir.File("Project/North.kvnproj");
    const std::string elsewhere = dir.File("elsewhere/x.p190");
    const std::string kept = root + "/store/y.p190";
    for (const std::string& file : {secret, projectFile, elsewhere, kept}) {
        fs::create_directories(fs::path(file).parent_path());
        Write(file, "content");
    }
    const std::string report = project.OtherFolder() + "/report.txt";
    const std::string notes = project.OtherFolder() + "/notes.txt";
    const std::string line9 = p1 + "/line9.p190";
    const std::string inside = p1 + "/line10.p190";
    fs::create_symlink(secret, report);
    fs::create_symlink(projectFile, notes);
    fs::create_symlink(elsewhere, line9);
    fs::create_symlink("../store/y.p190", inside);
    // A watched folder that is itself a link from outside brings its files from outside too.
    project.process_parms.sps_run_upload = true;
    Write(dir.File("elsewhere/x.s"), "content");
    fs::remove(project.SPSFolder());
    fs::create_directory_symlink(dir.File("elsewhere"), project.SPSFolder());
    const std::string sps = project.SPSFolder() + "/x.s";
    Write(p1 + "/L1.p190", "plain");

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        Pass();
        EXPECT_EQ(Count("WARN: File will not be processed because it is a link to a file outside the project "
                        "folder:"),
                  pass == 0 ? 4 : 0);
        for (const std::string& path : {report, notes, line9, sps})
            EXPECT_EQ(Count("WARN:     " + path), pass == 0 ? 1 : 0) << path;
    }
    EXPECT_EQ(Queue(), (std::vector<std::string>{p1 + "/L1.p190", inside}));
    EXPECT_TRUE(Monitored().empty());
}

// A file whose place a link takes while it is watched is dropped from the watch.
TEST_F(AutoProcessorTest, AWatchedFileReplacedByALinkOutOfTheProjectIsDropped) {
    const std::string secret = dir.File("id_rsa");
    Write(secret, "0123456789", 5);
    const std::string path = p1 + "/L1.p190";
    Write(path, "0123456789", 5);
    Pass();
    ASSERT_EQ(Monitored(), std::vector<std::string>{path});
    fs::remove(path);
    fs::create_symlink(secret, path);
    Pass();
    Pass();
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(Monitored().empty());
    EXPECT_EQ(Count("WARN:     " + path), 0); // named in the pass before, not again
}

// Root reads any file, so the passes run in a child process as a user whom permissions bind. The child's
// exit code says which step went wrong.
TEST_F(AutoProcessorTest, AnUnreadableFileIsNamedOnceAndAgainOnlyAfterItWasReadableInBetween) {
    const std::string path = p1 + "/L1.p190";
    Write(path, "0123456789", 5);
    constexpr char Unreadable[] = "WARN: Monitored file cannot be read, it waits until it can be:";
    enum Outcome {
        Passed,
        FirstWarning,
        RepeatedWarning,
        LostWhileReadable,
        SecondWarning,
        NotQueued,
        Unset
    };
    const int outcome = TestSupport::RunAsUnprivilegedUser(
        [&] {
            if (chmod(path.c_str(), 0) != 0)
                return Unset;
            Pass(); // found
            Pass();
            if (Count(Unreadable) != 1 || Count("WARN:     " + path) != 1 || Rows() != 0)
                return FirstWarning;
            for (int pass = 0; pass < 2; ++pass) {
                Pass();
                if (Count(Unreadable) != 0 || Rows() != 0)
                    return RepeatedWarning;
            }
            // Readable while it grows, then closed again once it is stable.
            chmod(path.c_str(), 0644);
            Write(path, "0123456789ab", 6);
            Pass();
            if (Count(Unreadable) != 0 || Rows() != 0)
                return LostWhileReadable;
            chmod(path.c_str(), 0);
            Pass();
            if (Count(Unreadable) != 1 || Rows() != 0)
                return SecondWarning;
            chmod(path.c_str(), 0644);
            Pass();
            return Queue() == std::vector<std::string>{path} && manager.GetFileByPath(path).size == 12
                       ? Passed
                       : NotQueued;
        },
        dir.Path());
    EXPECT_EQ(outcome, Passed);
}

// A sub-folder of Other that cannot be read (mode 000, or listable but not searchable) hides its files: it is
// named once, again only after a pass could read it, and its files are queued once it can be read. Root reads
// any folder, so the passes run in a child process as a user whom permissions bind; the exit code says which
// step went wrong.
TEST_F(AutoProcessorTest, AnUnreadableOtherFolderIsNamedOnceAndAgainOnlyAfterItWasReadable) {
    project.process_parms.other_run_upload = true;
    const std::string folder = project.OtherFolder() + "/day1";
    const std::string file = folder + "/notes.txt";
    fs::create_directories(folder);
    Write(file, "notes", 5);
    constexpr char Unreadable[] = "WARN: Folder cannot be read, the files in it wait until it can be:";
    enum Outcome {
        Passed,
        FirstWarning,
        RepeatedWarning,
        NotSeenWhenReadable,
        SecondWarning,
        NotQueued,
        Unset
    };
    const int outcome = TestSupport::RunAsUnprivilegedUser(
        [&] {
            if (chmod(folder.c_str(), 0) != 0)
                return Unset;
            Pass();
            if (Count(Unreadable) != 1 || Count("WARN:     " + folder) != 1 || !Monitored().empty())
                return FirstWarning;
            Pass();
            if (Count(Unreadable) != 0)
                return RepeatedWarning;
            chmod(folder.c_str(), 0755);
            Pass();
            if (Count(Unreadable) != 0 || Monitored() != std::vector<std::string>{file})
                return NotSeenWhenReadable;
            // Listable but not searchable: the names show, what they are does not.
            chmod(folder.c_str(), 0644);
            Pass();
            if (Count(Unreadable) != 1 || Count("WARN:     " + folder) != 1 || Rows() != 0)
                return SecondWarning;
            chmod(folder.c_str(), 0755);
            Pass();
            return Count(Unreadable) == 0 && Queue() == std::vector<std::string>{file} ? Passed : NotQueued;
        },
        dir.Path());
    EXPECT_EQ(outcome, Passed);
}

// A program file that an earlier version sent (the log, kept in Other) is known as the program's once it
// changes: named once, never watched or queued again.
TEST_F(AutoProcessorTest, AProgramFileSentBeforeIsNotSentAgainWhenItChanges) {
    project.process_parms.other_run_upload = true;
    const std::string log = project.OtherFolder() + "/korvane/_kvn_log.txt";
    fs::create_directories(project.OtherFolder() + "/korvane");
    Write(log, "first lines", 5);
    Pass();
    Pass();
    ASSERT_EQ(Queue(), std::vector<std::string>{log});
    UploadFile row = manager.GetFileByPath(log);
    row.upload_status = Domain::ToInt(UploadStatus::Processed);
    ASSERT_TRUE(manager.SaveFile(row));

    const Utils::ProgramFilesRegistration registration(
        {.files = {log}, .folders = {}, .updateDownloads = {}});
    Write(log, "first lines and more", 50);
    for (int pass = 0; pass < 3; ++pass) {
        Pass();
        EXPECT_EQ(Count("WARN:     " + log), pass == 0 ? 1 : 0);
        EXPECT_TRUE(Monitored().empty());
        EXPECT_TRUE(Queue().empty());
    }
}

} // namespace
