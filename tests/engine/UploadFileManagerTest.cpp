#include "engine/UploadFileManager.h"

#include "engine/AutoProcessor.h"
#include "engine/KVNProject.h"

#include "db/SQLiteDB.h"
#include "db/SQLiteException.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocaleGuard.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/WalCommits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadFileManager;
using Domain::UploadStatus;
using TestSupport::Shell;

std::vector<std::string> Paths(const std::vector<UploadFile>& files) {
    std::vector<std::string> paths;
    for (const UploadFile& file : files)
        paths.push_back(file.path);
    return paths;
}

class UploadFileManagerTest : public ::testing::Test {
protected:
    UploadFileManagerTest() { EXPECT_TRUE(manager.SetProject(dbPath, "North")); }

    UploadFile File(const std::string& path, UploadStatus status, int hour, int minute = 0) {
        UploadFile file;
        file.path = path;
        file.upload_status = Domain::ToInt(status);
        file.modified_date = TDateTime::Encode(2024, 5, 1, hour, minute);
        return file;
    }

    UploadFile Saved(const std::string& path, UploadStatus status, int hour, int minute = 0) {
        UploadFile file = File(path, status, hour, minute);
        EXPECT_TRUE(manager.SaveFile(file));
        return file;
    }

    int Rows() { return std::stoi(Shell(dbPath, "select count(*) from upload_file;")); }

    TestSupport::TempDir dir;
    std::string dbPath = dir.File("main_db.db");
    UploadFileManager manager;
};

TEST_F(UploadFileManagerTest, SetProjectInsertsOnceAndSelectsAfterwards) {
    const Domain::UploadProject first = manager.GetProject();
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.project_name, "North");
    EXPECT_EQ(manager.GetDbPath(), dbPath);

    ASSERT_TRUE(manager.SetProject(dbPath, "O'Brien ø"));
    EXPECT_EQ(manager.GetProject().id, 2);
    ASSERT_TRUE(manager.SetProject(dbPath, "North"));
    EXPECT_EQ(manager.GetProject(), first);
    EXPECT_EQ(Shell(dbPath, "select * from upload_project order by id;"), "1|North\n2|O'Brien ø\n");
}

TEST_F(UploadFileManagerTest, SaveFileInsertsThenUpdates) {
    UploadFile file = File("/data/l1.p190", UploadStatus::Pending, 10);
    ASSERT_TRUE(manager.SaveFile(file));
    EXPECT_EQ(file.id, 1);
    EXPECT_EQ(file.project_id, 1);

    file.upload_status = Domain::ToInt(UploadStatus::Processed);
    ASSERT_TRUE(manager.SaveFile(file));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(manager.GetFileByPath(file.path), file);
}

TEST_F(UploadFileManagerTest, SaveFileOfAKnownPathWithoutItsIdUpdatesThatRow) {
    const UploadFile stored = Saved("/data/l1.p190", UploadStatus::Pending, 10);
    UploadFile again = File("/data/l1.p190", UploadStatus::Failed, 11);
    ASSERT_TRUE(manager.SaveFile(again));
    EXPECT_EQ(again.id, stored.id);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(manager.GetFileByPath("/data/l1.p190").upload_status, Domain::ToInt(UploadStatus::Failed));
}

// The look-up writes the path into its SQL text, which ends at a NUL byte; the insert binds the whole path.
TEST_F(UploadFileManagerTest, SaveFileWhoseLookUpFailsAddsNoRow) {
    UploadFile file = File(std::string("/data/l1\0.p190", 15), UploadStatus::Pending, 10);
    EXPECT_FALSE(manager.SaveFile(file));
    EXPECT_FALSE(manager.SaveFile(file));
    EXPECT_EQ(Rows(), 0);
}

TEST_F(UploadFileManagerTest, SaveFilesLeavesTheCallersRecordsAlone) {
    const std::vector<UploadFile> files = {File("/a", UploadStatus::Pending, 1),
                                           File("/b", UploadStatus::Pending, 2)};
    ASSERT_TRUE(manager.SaveFiles(files));
    EXPECT_EQ(files[0].id, 0);
    EXPECT_EQ(files[1].project_id, 0);
    EXPECT_EQ(Paths(manager.GetNotProcessedFiles()), (std::vector<std::string>{"/a", "/b"}));

    // A file that cannot be saved (its look-up fails) does not stop the ones after it.
    const std::vector<UploadFile> withABadOne = {File(std::string("/bad\0", 5), UploadStatus::Pending, 3),
                                                 File("/c", UploadStatus::Pending, 4)};
    EXPECT_FALSE(manager.SaveFiles(withABadOne));
    EXPECT_EQ(Paths(manager.GetNotProcessedFiles()), (std::vector<std::string>{"/a", "/b", "/c"}));
}

// Two runs read the same waiting row; only the first claim takes it.
TEST_F(UploadFileManagerTest, ClaimTakesARowOnlyWhileItsStatusIsTheOneRead) {
    UploadFile waiting = File("/data/l1.p190", UploadStatus::Pending, 10);
    waiting.err_msg = "File processing failed: refused";
    ASSERT_TRUE(manager.SaveFile(waiting));
    UploadFileManager otherRun;
    ASSERT_TRUE(otherRun.SetProject(dbPath, "North"));
    UploadFile readByThisRun = manager.GetNextFileToProcess();
    UploadFile readByOtherRun = otherRun.GetNextFileToProcess();

    EXPECT_TRUE(manager.ClaimFile(readByThisRun, Domain::ToInt(UploadStatus::Pending)));
    EXPECT_FALSE(otherRun.ClaimFile(readByOtherRun, Domain::ToInt(UploadStatus::Pending)));

    EXPECT_EQ(readByThisRun.upload_status, Domain::ToInt(UploadStatus::Processing));
    EXPECT_EQ(readByThisRun.err_msg, "");
    EXPECT_EQ(readByOtherRun.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(Shell(dbPath, "select upload_status, err_msg from upload_file;"), "1|\n");
    // A row of another project is never taken through this one.
    ASSERT_TRUE(otherRun.SetProject(dbPath, "South"));
    UploadFile processing = readByThisRun;
    EXPECT_FALSE(otherRun.ClaimFile(processing, Domain::ToInt(UploadStatus::Processing)));

    // A database another program holds takes nothing and says why.
    TestSupport::ShellSession holder(dbPath);
    ASSERT_EQ(holder.Run("begin immediate;"), "");
    EXPECT_FALSE(manager.ClaimFile(processing, Domain::ToInt(UploadStatus::Processing)));
    EXPECT_NE(manager.GetLastError().find("database is locked"), std::string::npos) << manager.GetLastError();
}

// A run claims its file and then stores the row it claimed: the store finds nothing to change and costs no
// commit. A save that changes a field commits.
TEST_F(UploadFileManagerTest, SavingAnUnchangedRowWritesNothing) {
    UploadFile file = Saved("/data/l1.p190", UploadStatus::Pending, 10);
    file.uploaded_size = 500; // left by an earlier upload
    ASSERT_TRUE(manager.SaveFile(file));
    const int before = TestSupport::CountWalCommits(dbPath);

    UploadFile next = manager.GetNextFileToProcess();
    ASSERT_TRUE(manager.ClaimFile(next, Domain::ToInt(UploadStatus::Pending)));
    EXPECT_EQ(next.uploaded_size, 0);
    EXPECT_EQ(TestSupport::CountWalCommits(dbPath), before + 1);
    UploadFile stored = next;
    ASSERT_TRUE(manager.SaveFile(stored));
    EXPECT_EQ(stored, next);
    EXPECT_EQ(TestSupport::CountWalCommits(dbPath), before + 1);

    stored.upload_status = Domain::ToInt(UploadStatus::Processed);
    ASSERT_TRUE(manager.SaveFile(stored));
    EXPECT_EQ(TestSupport::CountWalCommits(dbPath), before + 2);
    EXPECT_EQ(Shell(dbPath, "select upload_status, uploaded_size from upload_file;"), "2|0\n");
}

// The saves of a batch reach the file together at its commit; another program sees none of them before. A
// batch that goes without its commit keeps none.
TEST_F(UploadFileManagerTest, WriteBatchCommitsItsSavesTogether) {
    Saved("/a", UploadStatus::Failed, 1);
    {
        UploadFileManager::WriteBatch batch(manager);
        for (const char* path : {"/b", "/c", "/d"})
            Saved(path, UploadStatus::Pending, 2);
        UploadFile retried = manager.GetFileByPath("/a");
        retried.upload_status = Domain::ToInt(UploadStatus::Pending);
        ASSERT_TRUE(manager.SaveFile(retried));
        EXPECT_EQ(manager.CountNotProcessed(), 4); // the batch reads its own writes
        EXPECT_EQ(Shell(dbPath, "select group_concat(path) from upload_file where upload_status = 0;"), "\n");
        const int before = TestSupport::CountWalCommits(dbPath);
        EXPECT_TRUE(batch.Commit());
        EXPECT_EQ(TestSupport::CountWalCommits(dbPath), before + 1);
    }
    EXPECT_EQ(Shell(dbPath, "select group_concat(path) from upload_file where upload_status = 0;"),
              "/a,/b,/c,/d\n");
    {
        UploadFileManager::WriteBatch abandoned(manager);
        Saved("/e", UploadStatus::Pending, 3);
    }
    EXPECT_EQ(Rows(), 4);
    Saved("/f", UploadStatus::Pending, 4); // after the batch, each save commits on its own
    EXPECT_EQ(Rows(), 5);
}

// A batch holds the write lock from its start: a pass that reads rows before it queues one is never overtaken
// by another program's commit in between, which would make every later save of the batch fail.
TEST_F(UploadFileManagerTest, WriteBatchIsNotOvertakenByAnotherProgram) {
    Saved("/a", UploadStatus::Failed, 1);
    UploadFileManager::WriteBatch batch(manager);
    EXPECT_EQ(manager.GetFileByPath("/a").path, "/a");
    EXPECT_NE(Shell(dbPath, "update upload_file set err_msg = 'theirs';").find("database is locked"),
              std::string::npos);
    UploadFile queued = Saved("/b", UploadStatus::Pending, 2);
    EXPECT_NE(queued.id, 0) << manager.GetLastError();
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(Shell(dbPath, "select group_concat(path || ':' || err_msg) from upload_file;"), "/a:,/b:\n");
}

// A save that fails inside a batch fails alone: the batch's other saves still reach the file.
TEST_F(UploadFileManagerTest, FailedSaveInsideABatchFailsAlone) {
    ASSERT_EQ(Shell(dbPath, "create trigger refuse before insert on upload_file when new.path = '/c' "
                            "begin select raise(abort, 'refused by a trigger'); end;"),
              "");
    UploadFileManager::WriteBatch batch(manager);
    Saved("/b", UploadStatus::Pending, 2);
    UploadFile refused = File("/c", UploadStatus::Pending, 3);
    EXPECT_FALSE(manager.SaveFile(refused));
    EXPECT_NE(manager.GetLastError().find("refused by a trigger"), std::string::npos)
        << manager.GetLastError();
    Saved("/d", UploadStatus::Pending, 4);
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(Shell(dbPath, "select group_concat(path) from upload_file;"), "/b,/d\n");
}

// The connection is kept only while the file under the path is the one it opened: a booking made after the
// file was removed must not go into the removed file and be reported as stored.
TEST_F(UploadFileManagerTest, RemovedFileIsNotWrittenThroughTheKeptConnection) {
    Saved("/a", UploadStatus::Pending, 1);
    for (const std::string suffix : {"", "-wal", "-shm"})
        fs::remove(dbPath + suffix);
    UploadFile booked = File("/b", UploadStatus::Processed, 2);
    EXPECT_FALSE(manager.SaveFile(booked)); // the new file has no row of the project
    EXPECT_NE(manager.GetLastError(), "");
    EXPECT_EQ(Rows(), 0);
    ASSERT_TRUE(manager.SetProject(dbPath, "North"));
    EXPECT_TRUE(manager.SaveFile(booked));
    EXPECT_EQ(Shell(dbPath, "select path from upload_file;"), "/b\n");
}

TEST_F(UploadFileManagerTest, DeleteFileByPath) {
    Saved("/keep", UploadStatus::Pending, 1);
    const UploadFile gone = Saved("/gone", UploadStatus::Pending, 2);
    EXPECT_TRUE(manager.DeleteFile(File("/not-there", UploadStatus::Pending, 3)));
    EXPECT_EQ(Rows(), 2);
    UploadFile withoutId = gone;
    withoutId.id = 0;
    EXPECT_TRUE(manager.DeleteFile(withoutId));
    EXPECT_FALSE(manager.FileExists("/gone"));
    EXPECT_TRUE(manager.FileExists("/keep"));
}

TEST_F(UploadFileManagerTest, QueueAndHistoryOrderAndCounts) {
    Saved("/ten", UploadStatus::Pending, 10);
    Saved("/nine", UploadStatus::Processing, 9);
    Saved("/eleven", UploadStatus::Failed, 11);

    EXPECT_EQ(manager.GetNextFileToProcess().path, "/nine");
    EXPECT_EQ(manager.GetNotProcessedAt(0).path, "/nine");
    EXPECT_EQ(manager.GetNotProcessedAt(1).path, "/ten");
    EXPECT_EQ(manager.GetNotProcessedAt(2), UploadFile{});
    EXPECT_EQ(manager.GetNotProcessedAt(-1), UploadFile{});
    EXPECT_EQ(manager.GetProcessedAt(0).path, "/eleven");
    EXPECT_EQ(manager.CountNotProcessed(), 2);
    EXPECT_EQ(manager.CountProcessed(), 1);
    EXPECT_EQ(manager.CountFailed(), 1);
    EXPECT_EQ(Paths(manager.GetFailedFiles()), std::vector<std::string>{"/eleven"});
}

TEST_F(UploadFileManagerTest, EqualDatesKeepTheOrderOfInsertion) {
    for (const char* path : {"/c", "/a", "/b"})
        Saved(path, UploadStatus::Processed, 8);
    Saved("/first", UploadStatus::DoNotUpload, 7);
    const std::vector<std::string> expected = {"/first", "/c", "/a", "/b"};
    EXPECT_EQ(Paths(manager.GetProcessedFiles()), expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager.GetProcessedAt(i).path, expected[i]);
}

TEST_F(UploadFileManagerTest, ListsBelongToTheCurrentProject) {
    Saved("/north", UploadStatus::Pending, 1);
    ASSERT_TRUE(manager.SetProject(dbPath, "South"));
    EXPECT_EQ(manager.CountNotProcessed(), 0);
    EXPECT_FALSE(manager.FileExists("/north"));
    Saved("/south", UploadStatus::Pending, 1);
    EXPECT_EQ(Paths(manager.GetNotProcessedFiles()), std::vector<std::string>{"/south"});
    EXPECT_TRUE(manager.DeleteNotProcessed());
    ASSERT_TRUE(manager.SetProject(dbPath, "North"));
    EXPECT_EQ(manager.CountNotProcessed(), 1);
}

TEST_F(UploadFileManagerTest, DeleteQueueAndHistory) {
    Saved("/q1", UploadStatus::Pending, 1);
    Saved("/q2", UploadStatus::Processing, 2);
    Saved("/h1", UploadStatus::Processed, 3);
    Saved("/h2", UploadStatus::Failed, 4);
    EXPECT_TRUE(manager.DeleteProcessed());
    EXPECT_EQ(manager.CountProcessed(), 0);
    EXPECT_EQ(manager.CountNotProcessed(), 2);
    EXPECT_TRUE(manager.DeleteNotProcessed());
    EXPECT_EQ(Rows(), 0);
}

// Positions deep in a long list come from ids read once per change of the file; both ways give the rows of
// the full list in order, and a change by anyone is seen at once.
TEST_F(UploadFileManagerTest, PagingThroughALongHistory) {
    ASSERT_EQ(Shell(dbPath, "with recursive n(i) as (select 0 union all select i + 1 from n where i < 599) "
                            "insert into upload_file select null, 1, '/f' || i, i, 0, "
                            "printf('2024-01-01 00:%02d:%02d.000', (i / 2) / 60 % 60, (i / 2) % 60), "
                            "'', 2, 2 + i % 3, '', 0 from n order by random();"),
              "");
    const std::vector<UploadFile> all = manager.GetProcessedFiles();
    ASSERT_EQ(all.size(), 600u);
    for (int i = 0; i < 600; i += 7)
        ASSERT_EQ(manager.GetProcessedAt(i), all[i]) << i;
    EXPECT_EQ(manager.GetProcessedAt(599), all[599]);
    EXPECT_EQ(manager.GetProcessedAt(600), UploadFile{});

    // Saved through the manager: the oldest row becomes the newest.
    UploadFile moved = all[0];
    moved.modified_date = TDateTime::Encode(2025, 1, 1);
    ASSERT_TRUE(manager.SaveFile(moved));
    EXPECT_EQ(manager.GetProcessedAt(599), moved);
    EXPECT_EQ(manager.GetProcessedAt(300), all[301]);

    // Changed by another process.
    ASSERT_EQ(Shell(dbPath, "delete from upload_file where path = '" + all[1].path + "';"), "");
    EXPECT_EQ(manager.GetProcessedAt(300), all[302]);
    EXPECT_EQ(manager.GetProcessedAt(598), moved);
    EXPECT_EQ(manager.CountProcessed(), 599);
}

// A screen of a list in one read: the same rows as one by one, near the top (an offset query) and deep in
// the list (the cached ids), also after another process changed the file.
TEST_F(UploadFileManagerTest, RangesOfAListAreItsRowsInOrder) {
    ASSERT_EQ(Shell(dbPath, "with recursive n(i) as (select 0 union all select i + 1 from n where i < 599) "
                            "insert into upload_file select null, 1, '/f' || i, i, 0, "
                            "printf('2024-01-01 00:%02d:%02d.000', (i / 2) / 60 % 60, (i / 2) % 60), "
                            "'', 2, i % 5, '', 0 from n order by random();"),
              "");
    const std::vector<UploadFile> history = manager.GetProcessedFiles();
    const std::vector<UploadFile> queue = manager.GetNotProcessedFiles();
    ASSERT_EQ(history.size(), 360u);
    const auto slice = [](const std::vector<UploadFile>& rows, std::size_t first, std::size_t count) {
        first = std::min(first, rows.size());
        return std::vector<UploadFile>(rows.begin() + first,
                                       rows.begin() + std::min(rows.size(), first + count));
    };
    for (const int first : {0, 10, 230, 300, 350, 360, 400}) {
        EXPECT_EQ(manager.GetProcessedRange(first, 64), slice(history, first, 64)) << first;
        EXPECT_EQ(manager.GetNotProcessedRange(first, 64), slice(queue, first, 64)) << first;
    }
    EXPECT_TRUE(manager.GetProcessedRange(-1, 10).empty());
    EXPECT_TRUE(manager.GetProcessedRange(5, 0).empty());

    ASSERT_EQ(Shell(dbPath, "delete from upload_file where path = '" + history[301].path + "';"), "");
    std::vector<UploadFile> changed = history;
    changed.erase(changed.begin() + 301);
    EXPECT_EQ(manager.GetProcessedRange(290, 64), slice(changed, 290, 64));
}

// The bulk commands change every row or none: a row the database refuses (here by a trigger of another
// program's making) leaves the file as it was, and says why.
TEST_F(UploadFileManagerTest, TogetherMeansEveryRowOrNone) {
    const UploadFile a = Saved("/a", UploadStatus::Failed, 1);
    const UploadFile b = Saved("/b", UploadStatus::Failed, 2);
    UploadFile aAgain = a;
    UploadFile bAgain = b;
    aAgain.upload_status = bAgain.upload_status = Domain::ToInt(UploadStatus::Pending);
    struct Case {
        const char* trigger; // refusing the row with the path "/b"
        std::function<bool()> change;
    };
    const std::vector<Case> cases = {
        {"before insert on upload_file when new.path",
         [&] {
             return manager.SaveFilesTogether({File("/c", UploadStatus::Pending, 3), b});
         }},
        {"before update on upload_file when new.path",
         [&] {
             return manager.UpdateFilesTogether({aAgain, bAgain});
         }},
        {"before delete on upload_file when old.path",
         [&] {
             return manager.DeleteFilesTogether({a, b});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        ASSERT_EQ(Shell(dbPath, "drop trigger if exists refuse; create trigger refuse " +
                                    std::string(c.trigger) +
                                    " = '/b' begin select raise(abort, 'refused here'); end;"),
                  "");
        if (std::string(c.trigger).starts_with("before insert")) {
            ASSERT_EQ(Shell(dbPath, "delete from upload_file where path = '/b';"), "");
        }
        const std::string rows = Shell(dbPath, "select * from upload_file order by id;");
        EXPECT_FALSE(c.change());
        EXPECT_NE(manager.GetLastError().find("refused here"), std::string::npos) << manager.GetLastError();
        EXPECT_EQ(Shell(dbPath, "select * from upload_file order by id;"), rows);
        ASSERT_EQ(Shell(dbPath, "drop trigger refuse;"), "");
        UploadFile restored = b;
        ASSERT_TRUE(manager.SaveFile(restored));
    }

    EXPECT_TRUE(manager.UpdateFilesTogether({aAgain}));
    EXPECT_TRUE(manager.SaveFilesTogether({File("/c", UploadStatus::Pending, 3)}));
    EXPECT_EQ(Paths(manager.GetNotProcessedFiles()), (std::vector<std::string>{"/a", "/c"}));
    EXPECT_TRUE(manager.DeleteFilesTogether({aAgain, b}));
    EXPECT_EQ(Paths(manager.GetNotProcessedFiles()), std::vector<std::string>{"/c"});
    EXPECT_EQ(manager.CountProcessed(), 0);
}

TEST_F(UploadFileManagerTest, FilePathsOfTheProjectInOneRead) {
    Saved("/q", UploadStatus::Pending, 1);
    Saved("/h", UploadStatus::DoNotUpload, 2);
    ASSERT_TRUE(manager.SetProject(dbPath, "South"));
    Saved("/south", UploadStatus::Failed, 3);
    ASSERT_TRUE(manager.SetProject(dbPath, "North"));

    std::vector<DB::UploadFilePath> rows = {{"stale", 1}};
    ASSERT_TRUE(manager.GetFilePaths(rows));
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(rows, (std::vector<DB::UploadFilePath>{{"/h", 4}, {"/q", 0}}));

    // A missing file is a failure, not an empty project.
    fs::remove(dbPath);
    EXPECT_FALSE(manager.GetFilePaths(rows));
    EXPECT_TRUE(rows.empty());
}

// A damaged page in the middle of the table: the rows before it are read, then SQLite reports the damage. A
// partial list taken as the whole would let a folder scan queue files that were uploaded already.
TEST_F(UploadFileManagerTest, DamagedPageInTheMiddleOfTheRowsIsAFailure) {
    ASSERT_EQ(Shell(dbPath, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                            "insert into upload_file select i, 1, printf('/survey/line_%05d.p190', i), i, 0, "
                            "'2024-01-01 00:00:00.000', '', 2, 2, '', 0 from n;"),
              "");
    std::vector<DB::UploadFilePath> rows;
    ASSERT_TRUE(manager.GetFilePaths(rows));
    ASSERT_EQ(rows.size(), 3000u);
    const std::string leaves =
        Shell(dbPath,
              "select pageno from dbstat where name = 'upload_file' and pagetype = 'leaf' order by pageno;");
    std::vector<int> pages;
    for (std::istringstream in(leaves); in;) {
        int page = 0;
        if (in >> page)
            pages.push_back(page);
    }
    ASSERT_GT(pages.size(), 10u);
    const int pageSize = std::stoi(Shell(dbPath, "pragma page_size;"));
    // The pages go from the write-ahead log into the file, where the damage is done.
    ASSERT_EQ(Shell(dbPath, "pragma wal_checkpoint(truncate);"), "0|0|0\n");
    {
        std::fstream file(dbPath, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(pages[pages.size() / 2] - 1) * pageSize);
        const std::string garbage(static_cast<size_t>(pageSize), '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        ASSERT_TRUE(file.good());
    }
    // The manager that read the rows keeps them in its connection's cache; a disk error shows to a new one.
    UploadFileManager fresh;
    ASSERT_TRUE(fresh.SetProject(dbPath, "North"));
    EXPECT_FALSE(fresh.GetFilePaths(rows));
    EXPECT_NE(fresh.GetLastError().find("malformed"), std::string::npos) << fresh.GetLastError();
    EXPECT_TRUE(fresh.GetProcessedFiles().empty());
}

// Another program holds a lock on the file: an operation that needs it fails within seconds and says why;
// reading goes on. Once the lock goes, everything works again.
TEST_F(UploadFileManagerTest, LockedDatabaseFailsWithinSecondsAndSaysWhy) {
    Saved("/q", UploadStatus::Pending, 1);
    const auto failsInTime = [](const std::function<bool()>& operation) {
        const auto start = std::chrono::steady_clock::now();
        const bool worked = operation();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LT(waited, DB::SQLiteDB::LockWaitLimit + std::chrono::seconds(2));
        return !worked;
    };
    UploadFile next = File("/next", UploadStatus::Pending, 2);
    {
        TestSupport::ShellSession holder(dbPath);
        ASSERT_EQ(holder.Run("begin immediate; delete from upload_file;"), "");
        EXPECT_EQ(manager.CountNotProcessed(), 1);
        EXPECT_EQ(manager.GetLastError(), "");
        EXPECT_TRUE(failsInTime([&] { return manager.SaveFile(next); }));
        EXPECT_NE(manager.GetLastError().find("database is locked"), std::string::npos)
            << manager.GetLastError();

        ASSERT_EQ(
            holder.Run(
                "commit; begin exclusive; insert into upload_file (project_id, path) values (1, '/x');"),
            "");
        // A reader never waits for a writer: it reads what was committed (the delete), not the insert.
        std::vector<DB::UploadFilePath> rows;
        EXPECT_TRUE(manager.GetFilePaths(rows));
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(failsInTime([&] { return manager.SaveFile(next); }));
    }
    EXPECT_TRUE(manager.SaveFile(next));
    EXPECT_EQ(manager.GetLastError(), "");
    EXPECT_EQ(Paths(manager.GetNotProcessedFiles()), std::vector<std::string>{"/next"});
}

// The kept connection waits for a short lock of another program in every operation, also long after it was
// opened, as a connection opened for the operation would.
TEST_F(UploadFileManagerTest, LongOpenConnectionStillWaitsForAShortLock) {
    Saved("/q", UploadStatus::Pending, 1);
    std::this_thread::sleep_for(DB::SQLiteDB::LockWaitLimit + std::chrono::milliseconds(200));
    TestSupport::ShellSession holder(dbPath);
    ASSERT_EQ(holder.Run("begin immediate; update upload_file set err_msg = 'held';"), "");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.Run("commit;");
    });
    UploadFile next = File("/next", UploadStatus::Pending, 2);
    EXPECT_TRUE(manager.SaveFile(next)) << manager.GetLastError();
    release.join();
    EXPECT_EQ(Shell(dbPath, "select path, err_msg from upload_file order by id;"), "/q|held\n/next|\n");
}

TEST_F(UploadFileManagerTest, UploadedFilesOfTheProjectWithWhatAPassCompares) {
    UploadFile sent = File("/sent.p190", UploadStatus::Processed, 4, 30);
    sent.size = 1234567890123;
    sent.upload_file_type = Domain::ToInt(Domain::UploadFileType::P1);
    sent.err_msg = "not read";
    ASSERT_TRUE(manager.SaveFile(sent));
    Saved("/failed", UploadStatus::Failed, 1);
    Saved("/waiting", UploadStatus::Pending, 2);
    ASSERT_TRUE(manager.SetProject(dbPath, "South"));
    Saved("/south", UploadStatus::Processed, 3);
    ASSERT_TRUE(manager.SetProject(dbPath, "North"));

    std::vector<UploadFile> rows;
    ASSERT_TRUE(manager.GetUploadedFiles(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, "/sent.p190");
    EXPECT_EQ(rows[0].size, 1234567890123);
    EXPECT_EQ(rows[0].modified_date, sent.modified_date);
    EXPECT_EQ(rows[0].upload_file_type, sent.upload_file_type);
    EXPECT_EQ(rows[0].err_msg, "");

    fs::remove(dbPath);
    EXPECT_FALSE(manager.GetUploadedFiles(rows));
}

TEST_F(UploadFileManagerTest, QuotesAndNonAsciiInPaths) {
    const std::string path = "/data/O'Brien's/línea 'ø' \"1\".p190";
    const UploadFile stored = Saved(path, UploadStatus::Pending, 1);
    EXPECT_TRUE(manager.FileExists(path));
    EXPECT_FALSE(manager.FileExists("/data/O'Brien's"));
    EXPECT_EQ(manager.GetFileByPath(path), stored);
    EXPECT_TRUE(manager.DeleteFile(stored));
    EXPECT_FALSE(manager.FileExists(path));
}

TEST_F(UploadFileManagerTest, DatesRoundTripToTheMillisecondUnderACommaLocale) {
    TestSupport::CommaLocale comma;
    UploadFile file = File("/d.p190", UploadStatus::Processed, 0);
    file.modified_date = TDateTime::Encode(2024, 2, 29, 13, 5, 9, 7);
    file.uploaded_date = TDateTime::Encode(2024, 3, 1, 23, 59, 59, 999);
    ASSERT_TRUE(manager.SaveFile(file));
    EXPECT_EQ(manager.GetFileByPath("/d.p190"), file);
    EXPECT_EQ(Shell(dbPath, "select modified_date, uploaded_date from upload_file;"),
              "2024-02-29 13:05:09.007|2024-03-01 23:59:59.999\n");
}

TEST_F(UploadFileManagerTest, MarkMissingFilesFailed) {
    const std::string present = dir.File("present.p190");
    TestSupport::WriteFile(present, "x");
    Saved(present, UploadStatus::Pending, 1);
    UploadFile missing = File(dir.File("missing.p190"), UploadStatus::Pending, 2);
    missing.num_failed_uploads = 2;
    ASSERT_TRUE(manager.SaveFile(missing));
    Saved(dir.File("history.p190"), UploadStatus::Processed, 3); // not queued: left alone

    int count = 4;
    EXPECT_FALSE(manager.MarkMissingFilesFailed(count));
    EXPECT_EQ(count, 5);
    const UploadFile marked = manager.GetFileByPath(missing.path);
    EXPECT_EQ(marked.upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(marked.err_msg, "File could not be found.");
    EXPECT_EQ(marked.num_failed_uploads, 3);
    EXPECT_EQ(manager.GetFileByPath(present).upload_status, Domain::ToInt(UploadStatus::Pending));

    count = 0;
    EXPECT_TRUE(manager.MarkMissingFilesFailed(count));
    EXPECT_EQ(count, 0);
}

// The auto-process tick: a folder pass that queues failed files again, then the marking of the queued files
// that are gone, before a run. A gone file is charged once for being gone, not again at every tick; a real
// attempt in between (a run that failed it) or a reset of its failures counts anew.
TEST_F(UploadFileManagerTest, AGoneFileIsChargedOnceNotAtEveryTick) {
    App::KVNProject project;
    project.project_root_dir = dir.File("survey");
    fs::create_directories(project.project_root_dir);
    project.process_parms.retry_failed_uploads = true;
    Domain::AutoProcessor autoProcessor(&project, &manager, nullptr);
    const auto tick = [&] {
        autoProcessor.Run();
        int count = 0;
        manager.MarkMissingFilesFailed(count);
    };
    const auto failures = [&](const std::string& path) {
        return Shell(dbPath, "select upload_status, num_failed_uploads from upload_file where path = '" +
                                 path + "';");
    };
    const std::string gone = dir.File("gone.p294");
    Saved(gone, UploadStatus::Pending, 1);
    UploadFile triedInARun = File(dir.File("tried.p294"), UploadStatus::Failed, 2);
    triedInARun.err_msg = "File processing failed: Unable to upload file: " + triedInARun.path;
    triedInARun.num_failed_uploads = 1;
    ASSERT_TRUE(manager.SaveFile(triedInARun));

    tick();
    EXPECT_EQ(failures(gone), "3|1\n");
    EXPECT_EQ(failures(triedInARun.path), "3|2\n");
    tick();
    tick();
    EXPECT_EQ(failures(gone), "3|1\n");
    EXPECT_EQ(failures(triedInARun.path), "3|2\n");

    // "Process again" resets the failures: the next tick's finding counts as an attempt again.
    ASSERT_EQ(Shell(dbPath, "update upload_file set upload_status = 0, num_failed_uploads = 0;"), "");
    tick();
    tick();
    EXPECT_EQ(failures(gone), "3|1\n");
    EXPECT_EQ(failures(triedInARun.path), "3|1\n");
}

// A child process deletes a long history and is killed at a random point of it, over and over. After each
// kill the next run opens the file (dropping what the kill left half done), the delete happened entirely or
// not at all, and the sqlite3 shell finds the file whole.
TEST(UploadFileManagerKillTest, KillsDuringABulkDeleteLeaveTheFileWhole) {
    constexpr int HistoryRows = 30'000;
    constexpr int Rounds = 12;
    TestSupport::TempDir dir;
    const std::string original = dir.File("original.db");
    const std::string dbPath = dir.File("main_db.db");
    {
        UploadFileManager manager;
        ASSERT_TRUE(manager.SetProject(original, "North"));
    }
    ASSERT_EQ(Shell(original,
                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                        std::to_string(HistoryRows + 100) +
                        ") insert into upload_file select null, 1, printf('/survey/line_%05d.p190', i), i, "
                        "i, '2024-01-01 00:00:00.000', '2024-01-02 00:00:00.000', 2, case when i <= " +
                        std::to_string(HistoryRows) + " then 2 + i % 3 else 0 end, '', 0 from n;"),
              "");
    const auto deleteInAChild = [&] {
        fs::copy_file(original, dbPath, fs::copy_options::overwrite_existing);
        return std::make_unique<TestSupport::ChildProcess>([&](const std::function<void()>& started) {
            UploadFileManager manager;
            if (!manager.SetProject(dbPath, "North"))
                return 2;
            started();
            return manager.DeleteProcessed() ? 0 : 3;
        });
    };
    using Clock = std::chrono::steady_clock;
    auto whole = deleteInAChild();
    ASSERT_TRUE(whole->WaitForSignal(std::chrono::seconds(10)));
    const auto start = Clock::now();
    ASSERT_EQ(whole->Wait(), 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", one delete " + std::to_string(duration.count()) + " us");
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> killAfter(0, duration.count());
    int halfDone = 0;
    for (int round = 0; round < Rounds; ++round) {
        auto child = deleteInAChild();
        ASSERT_TRUE(child->WaitForSignal(std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::microseconds(killAfter(random)));
        child->Kill();

        UploadFileManager next;
        ASSERT_TRUE(next.SetProject(dbPath, "North"));
        const int history = next.CountProcessed();
        EXPECT_TRUE(history == 0 || history == HistoryRows) << history;
        // Killed after the delete began (the child was told to go) and before its commit.
        halfDone += history == HistoryRows;
        EXPECT_EQ(next.CountNotProcessed(), 100);
        EXPECT_EQ(Shell(dbPath, "pragma integrity_check;"), "ok\n") << "round " << round;
    }
    // Kills that came before the delete began or after it ended would show nothing.
    EXPECT_GT(halfDone, 0);
}

TEST(UploadFileManagerErrorsTest, DatabaseErrorsGiveTheErrorResults) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.File("plain"), "a file, not a folder");
    UploadFileManager manager;
    EXPECT_FALSE(manager.SetProject(dir.File("plain/sub/main_db.db"), "North"));
    EXPECT_EQ(manager.GetProject(), Domain::UploadProject{});

    UploadFile file;
    file.path = "/a";
    int count = 0;
    EXPECT_FALSE(manager.SaveFile(file));
    EXPECT_FALSE(manager.SaveFiles({file}));
    EXPECT_FALSE(manager.DeleteFile(file));
    EXPECT_FALSE(manager.FileExists("/a"));
    EXPECT_FALSE(manager.DeleteNotProcessed());
    EXPECT_FALSE(manager.DeleteProcessed());
    EXPECT_EQ(manager.CountNotProcessed(), 0);
    EXPECT_EQ(manager.CountProcessed(), 0);
    EXPECT_EQ(manager.CountFailed(), 0);
    EXPECT_EQ(manager.GetFileByPath("/a"), UploadFile{});
    EXPECT_EQ(manager.GetNextFileToProcess(), UploadFile{});
    EXPECT_EQ(manager.GetNotProcessedAt(0), UploadFile{});
    EXPECT_EQ(manager.GetProcessedAt(0), UploadFile{});
    EXPECT_TRUE(manager.GetNotProcessedFiles().empty());
    EXPECT_TRUE(manager.GetProcessedFiles().empty());
    EXPECT_TRUE(manager.GetFailedFiles().empty());
    EXPECT_TRUE(manager.MarkMissingFilesFailed(count));
    std::vector<DB::UploadFilePath> rows;
    EXPECT_FALSE(manager.GetFilePaths(rows));
}

TEST(UploadFileManagerErrorsTest, BeforeSetProjectNothingIsStored) {
    UploadFileManager unset;
    UploadFile file;
    file.path = "/a";
    EXPECT_FALSE(unset.SaveFile(file)); // no database path at all
    EXPECT_EQ(unset.CountNotProcessed(), 0);
}

TEST(UploadFileManagerErrorsTest, FailedOpenThrows) {
    TestSupport::TempDir dir;
    fs::create_directory(dir.File("main_db.db"));
    UploadFileManager manager;
    EXPECT_THROW(manager.SetProject(dir.File("main_db.db"), "North"), DB::SQLiteException);
    EXPECT_THROW(manager.CountProcessed(), DB::SQLiteException);
    std::vector<DB::UploadFilePath> rows;
    EXPECT_THROW(manager.GetFilePaths(rows), DB::SQLiteException);
}

} // namespace
