#include "db/MainDB.h"

#include "db/SQLiteDBFilter.h"
#include "db/SQLiteDateTime.h"
#include "db/SQLiteTransaction.h"
#include "utils/Exception.h"

#include <set>

namespace DB {

namespace {

constexpr char ProjectTable[] =
    "        create table if not exists upload_project (         id integer primary key,"
    "        project_name text)    ;     ";

constexpr char FileTable[] =
    "        create table if not exists upload_file (         id integer primary key,"
    "        project_id integer references upload_project(id) on update cascade on delete cascade,"
    "        path text,        size integer,        uploaded_size integer,        modified_date text,"
    "        uploaded_date text,        upload_file_type integer,        upload_status integer,"
    "        err_msg text,        num_failed_uploads integer)    ;     ";

// The lists select by project and status in date order, and saving looks a path up in the project.
constexpr char FileIndexes[] =
    "create index if not exists upload_file_project_status_modified"
    " on upload_file (project_id, upload_status, modified_date);"
    "create index if not exists upload_file_project_path on upload_file (project_id, path);";

// What the three texts above make.
constexpr char SchemaObjects[] =
    "'upload_project', 'upload_file', 'upload_file_project_status_modified', 'upload_file_project_path'";
constexpr int SchemaObjectCount = 4;

constexpr char UnknownStateText[] = "Kept from an older database that did not record its upload state.";

std::set<std::string> ColumnsOf(SQLite& connection, const std::string& table) {
    std::set<std::string> columns;
    const auto result =
        connection.ExecuteQuery("select name from pragma_table_info(" + SqlTextLiteral(table) + ")");
    if (!result)
        return columns;
    do
        columns.insert(result->GetText(0));
    while (result->Next());
    return columns;
}

} // namespace

MainDB::MainDB(const std::string& path, int mode) : SQLiteDB(path, mode) {
    AddSchemaPart(ProjectTable);
    AddSchemaPart(FileTable);
    AddSchemaPart(FileIndexes);
    if (HasErrors())
        return;
    if (!IsReadOnly())
        BringUpToDate();
    projectDao = AddDao(std::make_unique<UploadProjectDao>());
    fileDao = AddDao(std::make_unique<UploadFileDao>());
}

std::string MainDB::GetDaoError() const {
    if (fileDao && !fileDao->GetLastError().empty())
        return fileDao->GetLastError();
    return projectDao ? projectDao->GetLastError() : std::string();
}

void MainDB::ClearDaoErrors() {
    if (fileDao)
        fileDao->ClearLastError();
    if (projectDao)
        projectDao->ClearLastError();
}

// A current file is only looked at: nothing is written unless something is missing.
void MainDB::BringUpToDate() {
    const std::optional<int> version = ReadUserVersion();
    if (!version)
        return;
    if (*version != SchemaVersion)
        Migrate(*version);
    else if (!HasAllSchemaObjects())
        CreateSchema(SchemaVersion);
}

bool MainDB::HasAllSchemaObjects() {
    try {
        return GetConnection()->ExecuteScalar("select count(*) from sqlite_master where name in (" +
                                              std::string(SchemaObjects) + ")") == SchemaObjectCount;
    } catch (const App::Exception& error) {
        AddError(error.what());
        return false;
    }
}

void MainDB::Migrate(int version) {
    try {
        // The steps, the new schema and the version land together or not at all.
        SQLiteTransaction transaction(*GetConnection());
        if (version < 7)
            KeepFilesOfAnOldLayout();
        else if (version == 7)
            AddFailureCount();
        if (CreateSchema(SchemaVersion))
            transaction.Commit();
    } catch (const App::Exception& error) {
        AddError("Unable to create schema (2)");
        AddError(error.what());
    }
}

// A table that has the column already (or no table at all) needs nothing.
void MainDB::AddFailureCount() {
    const std::set<std::string> columns = ColumnsOf(*GetConnection(), "upload_file");
    if (!columns.empty() && !columns.count("num_failed_uploads"))
        GetConnection()->Execute("alter table upload_file add column num_failed_uploads integer default 0");
}

// The upload history of an older layout is copied into the current one column by column, so that the
// folder scans still know which files were sent and never queue them again. Columns the old table lacks
// take the values of an empty record; a row whose state is unknown (no status or no type) is kept as "Do not
// upload" with a text that says why, to be sent again only when the user asks. A table without project_id or
// path holds nothing that can be matched to a file, and is dropped.
void MainDB::KeepFilesOfAnOldLayout() {
    SQLite& connection = *GetConnection();
    const std::set<std::string> old = ColumnsOf(connection, "upload_file");
    if (old.empty())
        return;
    if (!old.count("project_id") || !old.count("path")) {
        connection.Execute("drop table upload_file");
        return;
    }
    const auto kept = [&](const std::string& name, const std::string& otherwise) {
        return old.count(name) ? name : otherwise;
    };
    const std::string zeroDate = SqlTextLiteral(FormatDateTimeText(TDateTime()));
    std::string status = "upload_status";
    std::string message = kept("err_msg", "''");
    if (!old.count("upload_status") || !old.count("upload_file_type")) {
        status = SqlNumber(Domain::ToInt(Domain::UploadStatus::DoNotUpload));
        message = SqlTextLiteral(UnknownStateText);
    }
    const std::string values = kept("id", "null") + ", project_id, path, " + kept("size", "0") + ", " +
                               kept("uploaded_size", "0") + ", " + kept("modified_date", zeroDate) + ", " +
                               kept("uploaded_date", zeroDate) + ", " + kept("upload_file_type", "0") + ", " +
                               status + ", " + message + ", " + kept("num_failed_uploads", "0");
    connection.Execute("alter table upload_file rename to upload_file_old_layout");
    connection.ExecuteUtf8(FileTable);
    // Rows of a project that no longer exists could not be shown, and the foreign key refuses them.
    connection.Execute("insert into upload_file select " + values +
                       " from upload_file_old_layout where project_id in (select id from upload_project)");
    connection.Execute("drop table upload_file_old_layout");
}

} // namespace DB
