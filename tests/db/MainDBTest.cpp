#include "db/MainDB.h"

#include "db/MainDBFilters.h"
#include "db/SQLiteException.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DiskLimits.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using DB::MainDB;
using DB::SQLite;
using DB::SQLiteDB;
using TestSupport::Shell;

const std::string ProjectTableSql =
    "CREATE TABLE upload_project (         id integer primary key,        project_name text)";
const std::string FileTableSql =
    "CREATE TABLE upload_file (         id integer primary key,        project_id integer references "
    "upload_project(id) on update cascade on delete cascade,        path text,        size integer,        "
    "uploaded_size integer,        modified_date text,        uploaded_date text,        upload_file_type "
    "integer,        upload_status integer,        err_msg text,        num_failed_uploads integer)";
const std::string IndexesListing =
    "upload_file_project_path|CREATE INDEX upload_file_project_path on upload_file (project_id, path)\n"
    "upload_file_project_status_modified|CREATE INDEX upload_file_project_status_modified on upload_file "
    "(project_id, upload_status, modified_date)\n";

const std::string ListIndexes = "select name, sql from sqlite_master where type = 'index' order by name;";
const std::string DumpFiles = "select * from upload_file order by id;";
const std::string DumpProjects = "select * from upload_project order by id;";

// The tables as the schema of version 8 makes them, without the indexes.
const std::string TablesWithoutIndexes = ProjectTableSql + ";" + FileTableSql + ";";

const std::string SomeProjects = "insert into upload_project values (1, 'North'), (2, 'O''Brien ø');";

class MainDBTest : public ::testing::Test {
protected:
    std::string Run(const std::string& sql) { return Shell(path, sql); }
    // Setting a file up prints nothing unless a statement fails.
    void Make(const std::string& sql) { EXPECT_EQ(Run(sql), ""); }
    std::string Version() { return Run("pragma user_version;"); }
    std::string Columns(const std::string& table) {
        return Run("select group_concat(name, ',') from pragma_table_info('" + table + "');");
    }

    TestSupport::TempDir dir;
    std::string path = dir.File("main_db.db");
};

TEST_F(MainDBTest, NewFileGetsTablesIndexesAndVersion) {
    {
        MainDB db(path, SQLite::ReadWrite);
        EXPECT_FALSE(db.HasErrors());
        EXPECT_NE(db.ProjectDao(), nullptr);
        EXPECT_NE(db.FileDao(), nullptr);
    }
    EXPECT_EQ(Run("select sql from sqlite_master where type = 'table' order by name;"),
              FileTableSql + "\n" + ProjectTableSql + "\n");
    EXPECT_EQ(Run(ListIndexes), IndexesListing);
    EXPECT_EQ(Version(), "8\n");
}

TEST_F(MainDBTest, AFileWithoutIndexesGainsThemAtItsNextWritableOpenOnly) {
    Make(TablesWithoutIndexes + SomeProjects +
         "insert into upload_file values (1, 1, '/a.p190', 10, 5, '2024-01-01 00:00:00.000', "
         "'2024-01-02 00:00:00.000', 2, 2, '', 1); pragma user_version = 8;");
    const std::string rows = Run(DumpFiles);
    { MainDB(path, SQLite::ReadOnly); }
    EXPECT_EQ(Run(ListIndexes), "");
    { MainDB(path, SQLite::ReadWrite); }
    EXPECT_EQ(Run(ListIndexes), IndexesListing);
    EXPECT_EQ(Run(DumpFiles), rows);
    EXPECT_EQ(Version(), "8\n");
}

TEST_F(MainDBTest, Version7GainsTheFailureCount) {
    Make(
        "create table upload_project (id integer primary key, project_name text);"
        "create table upload_file (id integer primary key, project_id integer references upload_project(id), "
        "path text, size integer, uploaded_size integer, modified_date text, uploaded_date text, "
        "upload_file_type integer, upload_status integer, err_msg text);" +
        SomeProjects +
        "insert into upload_file values (1, 2, '/a.p190', 10, 5, '2024-01-01 00:00:00.000', "
        "'2024-01-02 00:00:00.000', 2, 3, 'timeout');"
        "pragma user_version = 7;");
    const std::string projects = Run(DumpProjects);
    {
        MainDB db(path, SQLite::ReadWrite);
        EXPECT_FALSE(db.HasErrors());
    }
    EXPECT_EQ(Columns("upload_file"), "id,project_id,path,size,uploaded_size,modified_date,uploaded_date,"
                                      "upload_file_type,upload_status,err_msg,num_failed_uploads\n");
    EXPECT_EQ(Run(DumpFiles),
              "1|2|/a.p190|10|5|2024-01-01 00:00:00.000|2024-01-02 00:00:00.000|2|3|timeout|0\n");
    EXPECT_EQ(Run(DumpProjects), projects);
    EXPECT_EQ(Run(ListIndexes), IndexesListing);
    EXPECT_EQ(Version(), "8\n");
}

TEST_F(MainDBTest, Version7ReadOnlyIsReadWithoutTheMissingColumn) {
    Make("create table upload_project (id integer primary key, project_name text);"
         "create table upload_file (id integer primary key, project_id integer, path text, size integer, "
         "uploaded_size integer, modified_date text, uploaded_date text, upload_file_type integer, "
         "upload_status integer, err_msg text);" +
         SomeProjects +
         "insert into upload_file values (4, 1, '/b.p294', 7000000000, 9, '2024-03-01 10:11:12.013', "
         "'1899-12-30 00:00:00.000', 1, 0, '');"
         "pragma user_version = 7;");
    {
        MainDB db(path, SQLite::ReadOnly);
        ASSERT_FALSE(db.HasErrors());
        std::vector<Domain::UploadFile> rows;
        ASSERT_TRUE(db.FileDao()->SelectAll(rows, DB::UploadFilesNotProcessedFilter(1, true, false, 0)));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].id, 4);
        EXPECT_EQ(rows[0].path, "/b.p294");
        EXPECT_EQ(rows[0].size, 7'000'000'000);
        EXPECT_EQ(rows[0].modified_date, TDateTime::Encode(2024, 3, 1, 10, 11, 12, 13));
        EXPECT_EQ(rows[0].upload_file_type, 1);
        EXPECT_EQ(rows[0].num_failed_uploads, 0);
    }
    EXPECT_EQ(Version(), "7\n");
    EXPECT_EQ(Run(ListIndexes), "");
}

// Files of an older layout keep their rows, column by column; what the old table did not hold takes the
// values of an empty record. Rows whose state was not recorded are kept out of the queue ("Do not upload")
// and say why; rows of a project that is gone, and a table that cannot name a file, are not kept.
TEST_F(MainDBTest, OlderVersionsKeepTheirFiles) {
    const std::string zero = "1899-12-30 00:00:00.000";
    const std::string unknown = "Kept from an older database that did not record its upload state.";
    struct Case {
        const char* name;
        std::string setUp;
        std::string files;
    };
    const Case cases[] = {
        {"version 3 without a state",
         "create table upload_file (id integer primary key, project_id integer, path text, status integer);"
         "insert into upload_file values (1, 1, '/old.p190', 1), (2, 9, '/orphan', 1), (5, 2, '/o''b', 0);"
         "pragma user_version = 3;",
         "1|1|/old.p190|0|0|" + zero + "|" + zero + "|0|4|" + unknown + "|0\n5|2|/o'b|0|0|" + zero + "|" +
             zero + "|0|4|" + unknown + "|0\n"},
        {"version 6 in another column order",
         "create table upload_file (path text, upload_status integer, project_id integer, id integer primary "
         "key,"
         " size integer, upload_file_type integer, extra text, modified_date text, err_msg text);"
         "insert into upload_file values ('/a.p190', 3, 1, 3, 100, 2, 'x', '2024-01-01 00:00:00.000', "
         "'late');"
         "pragma user_version = 6;",
         "3|1|/a.p190|100|0|2024-01-01 00:00:00.000|" + zero + "|2|3|late|0\n"},
        {"no version and no path",
         "create table upload_file (id integer primary key, project_id integer, name text);"
         "insert into upload_file values (1, 1, 'x');",
         ""},
        {"version 5 without the table", "pragma user_version = 5;", ""},
        {"version 7 that has the failure count already",
         "create table upload_file (id integer primary key, project_id integer, path text, size integer, "
         "uploaded_size integer, modified_date text, uploaded_date text, upload_file_type integer, "
         "upload_status "
         "integer, err_msg text, num_failed_uploads integer);"
         "insert into upload_file values (2, 1, '/b', 1, 1, '', '', 1, 2, '', 5); pragma user_version = 7;",
         "2|1|/b|1|1|||1|2||5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        Make("create table upload_project (id integer primary key, project_name text);" + SomeProjects +
             c.setUp);
        const std::string projects = Run(DumpProjects);
        {
            MainDB db(path, SQLite::ReadWrite);
            EXPECT_EQ(db.GetErrors(), std::vector<std::string>{});
        }
        EXPECT_EQ(Run(DumpFiles), c.files);
        EXPECT_EQ(Columns("upload_file"), "id,project_id,path,size,uploaded_size,modified_date,uploaded_date,"
                                          "upload_file_type,upload_status,err_msg,num_failed_uploads\n");
        EXPECT_EQ(Run(ListIndexes), IndexesListing);
        EXPECT_EQ(Run(DumpProjects), projects);
        EXPECT_EQ(Version(), "8\n");
    }
}

// The disk fills while the rows are copied: the file stays as it was, version included, and the next open
// tries again.
TEST_F(MainDBTest, FailedMigrationChangesNothing) {
    Make("create table upload_project (id integer primary key, project_name text);" + SomeProjects +
         "create table upload_file (id integer primary key, project_id integer, path text, upload_status "
         "integer, upload_file_type integer);"
         "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) insert into "
         "upload_file"
         " select i, 1, printf('/survey/line_%05d.p190', i), 2, 2 from n;"
         "pragma user_version = 4;");
    const std::string before = Run(".dump");
    {
        const TestSupport::FileSizeLimit full(std::filesystem::file_size(path));
        ASSERT_TRUE(full.Active());
        MainDB db(path, SQLite::ReadWrite);
        EXPECT_TRUE(db.HasErrors());
    }
    EXPECT_EQ(Run(".dump"), before);
    EXPECT_EQ(Run("pragma integrity_check;"), "ok\n");
    {
        MainDB db(path, SQLite::ReadWrite);
        EXPECT_FALSE(db.HasErrors());
    }
    EXPECT_EQ(Run("select count(*), min(upload_status), max(upload_status) from upload_file;"), "2000|2|2\n");
    EXPECT_EQ(Version(), "8\n");
}

// Another program holds the file: the version cannot be read, which is an error, not version 0, so nothing is
// created or stamped; the wait for the lock ends within seconds.
TEST_F(MainDBTest, LockedFileIsAnErrorWithinSeconds) {
    Make("create table upload_project (id integer primary key, project_name text);" + SomeProjects +
         "create table upload_file (id integer primary key, project_id integer, path text);"
         "insert into upload_file values (1, 1, '/kept.p190'); pragma user_version = 3;");
    const std::string before = Run(".dump");
    {
        TestSupport::ShellSession holder(path);
        ASSERT_EQ(holder.Run("begin exclusive;"), "");
        const auto start = std::chrono::steady_clock::now();
        MainDB db(path, SQLite::ReadWrite);
        const auto waited = std::chrono::steady_clock::now() - start;
        const std::string errors = db.GetErrorsText();
        EXPECT_NE(errors.find("Unable to read the schema version"), std::string::npos) << errors;
        EXPECT_NE(errors.find("database is locked"), std::string::npos) << errors;
        EXPECT_GE(waited, SQLiteDB::LockWaitLimit - std::chrono::milliseconds(100));
        EXPECT_LT(waited, SQLiteDB::LockWaitLimit + std::chrono::seconds(2));
    }
    EXPECT_EQ(Run(".dump"), before);
    { MainDB(path, SQLite::ReadWrite); }
    EXPECT_EQ(Run("select id, path, upload_status from upload_file;"), "1|/kept.p190|4\n");
    EXPECT_EQ(Version(), "8\n");
}

// Opening a current file for writing changes no byte of it (no version stamp, no schema run).
TEST_F(MainDBTest, WritableOpenOfACurrentFileWritesNothing) {
    { MainDB(path, SQLite::ReadWrite); }
    const std::string before = TestSupport::ReadFile(path);
    {
        MainDB db(path, SQLite::ReadWrite);
        EXPECT_FALSE(db.HasErrors());
        EXPECT_EQ(db.FileDao()->Count(""), 0);
    }
    EXPECT_EQ(TestSupport::ReadFile(path), before);
}

TEST_F(MainDBTest, Version9KeepsItsTablesAndIsStamped8) {
    Make(TablesWithoutIndexes + SomeProjects +
         "insert into upload_file values (1, 1, '/a.p190', 1, 1, '', '', 2, 2, '', 0); pragma user_version = "
         "9;");
    const std::string tables = Run("select sql from sqlite_master where type = 'table' order by name;");
    const std::string rows = Run(DumpFiles);
    {
        MainDB db(path, SQLite::ReadWrite);
        EXPECT_FALSE(db.HasErrors());
    }
    EXPECT_EQ(Run("select sql from sqlite_master where type = 'table' order by name;"), tables);
    EXPECT_EQ(Run(DumpFiles), rows);
    EXPECT_EQ(Version(), "8\n");
}

TEST_F(MainDBTest, ReadOnlyFileWithoutTablesHasNoErrorsAndFindsNothing) {
    Make("create table unrelated (x integer);");
    MainDB db(path, SQLite::ReadOnly);
    EXPECT_FALSE(db.HasErrors());
    ASSERT_NE(db.FileDao(), nullptr);
    EXPECT_EQ(db.FileDao()->Count(""), 0);
    EXPECT_FALSE(db.FileDao()->Exists(""));
    Domain::UploadProject project;
    EXPECT_FALSE(db.ProjectDao()->SelectOne(project, DB::UploadProjectFilter("North")));
}

// Only the path and status columns are read; a failed statement is told apart from a project without rows.
TEST_F(MainDBTest, SelectPathsReadsPathAndStatusOfTheSelectedRows) {
    Make(TablesWithoutIndexes + SomeProjects +
         "insert into upload_file values (1, 1, '/a.p190', 1, 0, 'not a date', '', 2, 3, '', 0),"
         " (2, 2, '/other', 1, 0, '', '', 2, 0, '', 0), (3, 1, 'it''s ø', 1, 0, '', '', 2, 0, '', 0);");
    MainDB db(path, SQLite::ReadOnly);
    std::vector<DB::UploadFilePath> rows;
    ASSERT_TRUE(
        db.FileDao()->SelectPaths(DB::UploadFilesOfProjectFilter(1).GetWhere() + " order by id", rows));
    EXPECT_EQ(rows, (std::vector<DB::UploadFilePath>{{"/a.p190", 3}, {"it's ø", 0}}));
    EXPECT_TRUE(db.FileDao()->SelectPaths(DB::UploadFilesOfProjectFilter(9), rows));
    EXPECT_TRUE(rows.empty());

    Make("drop table upload_file;");
    MainDB withoutTable(path, SQLite::ReadOnly);
    EXPECT_FALSE(withoutTable.FileDao()->SelectPaths(DB::UploadFilesOfProjectFilter(1), rows));
}

// The second row of the selection raises an error in SQLite (an integer overflow) after the first row has
// been read: every selection of rows reports a failure instead of handing back the rows before it.
TEST_F(MainDBTest, ReadErrorInTheMiddleOfTheRowsIsAFailure) {
    Make(TablesWithoutIndexes + SomeProjects +
         "insert into upload_file values (1, 1, '/a', 1, 0, '', '', 2, 0, '', 0),"
         " (2, 1, '/b', 1, 0, '', '', 2, 0, '', 0), (3, 1, '/c', 1, 0, '', '', 2, 0, '', 0);");
    const std::string failsAtTheSecondRow =
        "where (case when id = 2 then abs(-9223372036854775807 - 1) else 1 end) order by id";
    MainDB db(path, SQLite::ReadOnly);
    std::vector<Domain::UploadFile> files;
    EXPECT_FALSE(db.FileDao()->SelectAll(files, failsAtTheSecondRow));
    std::vector<DB::UploadFilePath> paths;
    EXPECT_FALSE(db.FileDao()->SelectPaths(failsAtTheSecondRow, paths));
    std::vector<std::int32_t> ids;
    EXPECT_FALSE(db.FileDao()->SelectIds(failsAtTheSecondRow, ids));
    // The same texts without the failing row work.
    EXPECT_TRUE(db.FileDao()->SelectAll(files, "where id <> 2 order by id"));
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(MainDBTest, PathFailureLeavesNoDaos) {
    MainDB db(dir.File("missing.db"), SQLite::ReadOnly);
    EXPECT_EQ(db.GetErrors(), std::vector<std::string>{"DB path not found"});
    EXPECT_EQ(db.ProjectDao(), nullptr);
    EXPECT_EQ(db.FileDao(), nullptr);
}

TEST_F(MainDBTest, ForeignKeyRefusesFilesOfUnknownProjectsAndCascades) {
    MainDB db(path, SQLite::ReadWrite);
    Domain::UploadFile orphan;
    orphan.project_id = 77;
    orphan.path = "/x";
    EXPECT_FALSE(db.FileDao()->Insert(orphan, true));

    Domain::UploadProject project{0, "P"};
    ASSERT_TRUE(db.ProjectDao()->Insert(project, true));
    Domain::UploadFile file;
    file.project_id = project.id;
    file.path = "/y";
    ASSERT_TRUE(db.FileDao()->Insert(file, true));
    EXPECT_TRUE(db.ProjectDao()->Delete(DB::IdFilter(project.id)));
    EXPECT_EQ(db.FileDao()->Count(""), 0);
}

} // namespace

// A link planted at the database's name must not make the program create a database at its target, nor add
// its tables to another program's database and switch that one's journal for good.
TEST_F(MainDBTest, ALinkAtTheFileNameIsRefusedAndItsTargetIsLeftAlone) {
    const std::string other = dir.File("other.sqlite");
    EXPECT_EQ(Shell(other, "create table notes (x text); insert into notes values ('kept');"), "");
    const std::string otherBytes = TestSupport::ReadFile(other);
    const std::string nowhere = dir.File("nowhere.db");
    const std::string refusal = "DB error: Unable to open database file \"" + path +
                                "\": main_db.db is a symbolic link, which is never followed";
    struct Case {
        const char* name;
        std::string target;
        int mode;
    };
    const Case cases[] = {{"dangling", nowhere, SQLite::ReadWrite},
                          {"to another database", other, SQLite::ReadWrite},
                          {"to another database, read-only", other, SQLite::ReadOnly}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        std::filesystem::create_symlink(c.target, path);
        try {
            MainDB db(path, c.mode);
            ADD_FAILURE() << "opened";
        } catch (const DB::SQLiteException& e) {
            EXPECT_EQ(std::string(e.what()), refusal);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_EQ(TestSupport::ReadFile(other), otherBytes);
    EXPECT_EQ(Shell(other, ".tables"), "notes\n");
    EXPECT_EQ(Shell(other, "pragma journal_mode;"), "delete\n");
    EXPECT_EQ(TestSupport::FolderEntries(dir.Path()), (std::set<std::string>{"main_db.db", "other.sqlite"}));
}

// A link at a side file's name is refused as plainly as one at the file's own name, whichever side file it
// is and wherever it leads; the database and the link's target stay as they were, and the file opens again
// once the link is gone.
TEST_F(MainDBTest, ALinkAtASideFileNameIsRefusedAndSaysWhichFile) {
    { MainDB made(path, SQLite::ReadWrite); }
    Make(SomeProjects);
    const std::string before = Run(DumpProjects);
    const std::string other = dir.File("other.sqlite");
    EXPECT_EQ(Shell(other, "create table notes (x text); insert into notes values ('kept');"), "");
    const std::string otherBytes = TestSupport::ReadFile(other);
    for (const std::string suffix : {"-shm", "-wal", "-journal"}) {
        for (const std::string& target : {dir.File("nowhere"), other}) {
            SCOPED_TRACE(suffix + " -> " + target);
            std::filesystem::create_symlink(target, path + suffix);
            for (const int mode : {SQLite::ReadWrite, SQLite::ReadOnly}) {
                try {
                    MainDB db(path, mode);
                    ADD_FAILURE() << "opened";
                } catch (const DB::SQLiteException& e) {
                    EXPECT_EQ(std::string(e.what()), "DB error: Unable to open database file \"" + path +
                                                         "\": main_db.db" + suffix +
                                                         " is a symbolic link, which is never followed");
                }
            }
            std::filesystem::remove(path + suffix);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
    EXPECT_EQ(TestSupport::ReadFile(other), otherBytes);
    {
        MainDB db(path, SQLite::ReadWrite);
        EXPECT_FALSE(db.HasErrors());
    }
    EXPECT_EQ(Run(DumpProjects), before);
}

// Only the file's own name is refused: an application folder reached through a link works as before.
TEST_F(MainDBTest, AFolderReachedThroughALinkHoldsTheDatabase) {
    std::filesystem::create_directory(dir.File("real"));
    std::filesystem::create_directory_symlink(dir.File("real"), dir.File("linked"));
    const std::string linkedPath = dir.File("linked/main_db.db");
    {
        MainDB db(linkedPath, SQLite::ReadWrite);
        ASSERT_FALSE(db.HasErrors());
    }
    EXPECT_EQ(Shell(dir.File("real/main_db.db"), "pragma user_version;"), "8\n");
    MainDB db(linkedPath, SQLite::ReadOnly);
    EXPECT_FALSE(db.HasErrors());
}
