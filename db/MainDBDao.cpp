/*
 * Supplies the statement texts and column mappings that EntityDao needs for upload_project and
 * upload_file, and adds two upload_file lookups. Inserts pass NULL for the id and updates put the
 * id last, so BindEntity binds the id only when idLast is set. ReadEntity reads columns by
 * position, so the positions must follow each table's column order.
 */
#include "db/MainDBDao.h"

#include "utils/Exception.h"

#include <stdexcept>

namespace DB {

// The id placeholder comes after project_name, matching BindEntity's order with idLast.
std::string UploadProjectDao::GetUpdateSql() const {
    return "update " + table + " set " + "project_name = ? " + "where id = ? ;";
}

// Values are positional, in the table's column order; the NULL id makes SQLite assign a new id.
std::string UploadProjectDao::GetInsertSql() const {
    return "insert into " + table + " values " + "(NULL,?);";
}

void UploadProjectDao::BindEntity(SQLiteQuery& query, const Domain::UploadProject& entity,
                                  bool idLast) const {
    query.Bind(entity.project_name);
    if (idLast)
        query.Bind(entity.id);
}

void UploadProjectDao::ReadEntity(const SQLiteResult& result, Domain::UploadProject& entity) const {
    result.Get(0, entity.id);
    result.Get(1, entity.project_name);
}

// Ten set columns and then the id: eleven parameters, bound in the same order by BindEntity.
std::string UploadFileDao::GetUpdateSql() const {
    return "update " + table + " set " + "project_id = ?, " + "path = ?, " + "size = ?, " +
           "uploaded_size = ?, " + "modified_date = ?, " + "uploaded_date = ?, " + "upload_file_type = ?, " +
           "upload_status = ?, " + "err_msg = ?, " + "num_failed_uploads = ? " + "where id = ? ;";
}

std::string UploadFileDao::GetInsertSql() const {
    // NULL and ten placeholders fill the eleven columns of upload_file, from id to
    // num_failed_uploads.
    return "insert into " + table + " values " + "(NULL,?,?,?,?,?,?,?,?,?,?);";
}

void UploadFileDao::BindEntity(SQLiteQuery& query, const Domain::UploadFile& entity, bool idLast) const {
    query.Bind(entity.project_id);
    query.Bind(entity.path);
    query.Bind(entity.size);
    query.Bind(entity.uploaded_size);
    query.Bind(entity.modified_date);
    query.Bind(entity.uploaded_date);
    query.Bind(entity.upload_file_type);
    query.Bind(entity.upload_status);
    query.Bind(entity.err_msg);
    query.Bind(entity.num_failed_uploads);
    if (idLast)
        query.Bind(entity.id);
}

bool UploadFileDao::SelectPaths(const std::string& where, std::vector<UploadFilePath>& rows) {
    rows.clear();
    try {
        const auto result =
            connection->ExecuteQuery("select path, upload_status from " + table + " " + where);
        // Unlike SelectAll, no matching row is not a failure: rows stays empty and the answer is
        // true.
        if (!result)
            return true;
        do
            rows.push_back({result->GetText(0), result->GetInt(1)});
        while (result->Next());
        return true;
    } catch (const App::Exception& error) {
        return Failed(error);
    }
}

// A file of schema version 7 read without migration lacks num_failed_uploads, which then reads as 0.
void UploadFileDao::ReadEntity(const SQLiteResult& result, Domain::UploadFile& entity) const {
    // Positions 0 to 10 follow the column order of upload_file, which select * returns.
    result.Get(0, entity.id);
    result.Get(1, entity.project_id);
    result.Get(2, entity.path);
    result.Get(3, entity.size);
    result.Get(4, entity.uploaded_size);
    result.Get(5, entity.modified_date);
    result.Get(6, entity.uploaded_date);
    result.Get(7, entity.upload_file_type);
    result.Get(8, entity.upload_status);
    result.Get(9, entity.err_msg);
    result.Get(10, entity.num_failed_uploads);
}

bool UploadFileDao::SelectByPath(std::int32_t projectId, const std::string& path,
                                 std::optional<Domain::UploadFile>& row) {
    // Cleared first, so that a failed or empty search never leaves an earlier row behind.
    row.reset();
    // No file has such a name, and the where texts that find rows by path would end at the NUL.
    if (path.find('\0') != std::string::npos)
        return Failed(
            std::invalid_argument("A path cannot hold a NUL character: " + path.substr(0, path.find('\0'))));
    try {
        // Bound parameters keep one cached statement for every path. When a path is stored twice,
        // the order by id picks the oldest row.
        SQLiteQuery& query = connection->GetCachedQuery(
            "select * from " + table + " where project_id = ? and path = ? order by id limit 1;");
        query.Bind(projectId);
        query.Bind(path);
        Domain::UploadFile found;
        // SelectOneWith throws on failure, which the catch below reports. No match leaves row
        // empty and still answers true.
        if (SelectOneWith(query, found))
            row = std::move(found);
        return true;
    } catch (const App::Exception& error) {
        return Failed(error);
    }
}

} // namespace DB
