#include "db/MainDB.h"

#include "db/SQLiteTransaction.h"
#include "utils/Exception.h"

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

} // namespace

MainDB::MainDB(const std::string& path, int mode) : SQLiteDB(path, mode) {
    AddSchemaPart(ProjectTable);
    AddSchemaPart(FileTable);
    AddSchemaPart(FileIndexes);
    if (HasErrors())
        return;
    if (!IsReadOnly()) {
        const int version = GetUserVersion();
        if (version != 0 && version != SchemaVersion)
            Migrate(version);
        else
            CreateSchema(SchemaVersion);
    }
    projectDao = AddDao(std::make_unique<UploadProjectDao>());
    fileDao = AddDao(std::make_unique<UploadFileDao>());
}

void MainDB::Migrate(int version) {
    try {
        // The steps and the new schema land together or not at all.
        SQLiteTransaction transaction(*GetConnection());
        if (version < 7)
            TryExecute("drop table if exists upload_file");
        else if (version == 7)
            TryExecute("alter table upload_file add column num_failed_uploads integer default 0");
        CreateSchema(SchemaVersion);
        transaction.Commit();
    } catch (const App::Exception&) {
        AddError("Unable to create schema (2)");
    }
}

} // namespace DB
