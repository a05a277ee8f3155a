#include "db/MainDB.h"

#include "db/MainDBFilters.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using DB::MainDB;
using DB::SQLite;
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
const std::string DesignedSchema = ProjectTableSql + ";" + FileTableSql + ";";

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

TEST_F(MainDBTest, DesignedFileGainsIndexesAtItsNextWritableOpenOnly) {
    Make(DesignedSchema + SomeProjects +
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

TEST_F(MainDBTest, Version3LosesItsFilesAndKeepsItsProjects) {
    Make("create table upload_project (id integer primary key, project_name text);"
         "create table upload_file (id integer primary key, project_id integer, path text, status integer);" +
         SomeProjects + "insert into upload_file values (1, 1, '/old.p190', 1);" +
         "pragma user_version = 3;");
    const std::string projects = Run(DumpProjects);
    {
        MainDB db(path, SQLite::ReadWrite);
        EXPECT_FALSE(db.HasErrors());
    }
    EXPECT_EQ(Run(DumpFiles), "");
    EXPECT_EQ(Columns("upload_file"), "id,project_id,path,size,uploaded_size,modified_date,uploaded_date,"
                                      "upload_file_type,upload_status,err_msg,num_failed_uploads\n");
    EXPECT_EQ(Run(DumpProjects), projects);
    EXPECT_EQ(Version(), "8\n");
}

TEST_F(MainDBTest, Version9KeepsItsTablesAndIsStamped8) {
    Make(DesignedSchema + SomeProjects +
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
    Make(DesignedSchema + SomeProjects +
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
