#pragma once

#include "db/EntityDao.h"
#include "db/UploadRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DB {

// Table upload_project. Not thread-safe.
class UploadProjectDao : public EntityDao<Domain::UploadProject> {
public:
    UploadProjectDao() : EntityDao("upload_project") {}

protected:
    std::string GetUpdateSql() const override;
    std::string GetInsertSql() const override;
    void BindEntity(SQLiteQuery& query, const Domain::UploadProject& entity, bool idLast) const override;
    void ReadEntity(const SQLiteResult& result, Domain::UploadProject& entity) const override;
};

// The two columns of an upload_file row that say whether a path is known and in which state.
struct UploadFilePath {
    std::string path;
    std::int32_t upload_status = 0;

    bool operator==(const UploadFilePath&) const = default;
};

// Table upload_file, columns in the field order of Domain::UploadFile. Not thread-safe.
class UploadFileDao : public EntityDao<Domain::UploadFile> {
public:
    UploadFileDao() : EntityDao("upload_file") {}

    // Path and status of each selected row in the where text's order, without reading the other columns;
    // false when the statement failed (the rows read before the failure stay in rows).
    bool SelectPaths(const std::string& where, std::vector<UploadFilePath>& rows);
    // The project's row with the path (the first by id), or none; a statement prepared once per connection.
    // False when the statement failed.
    bool SelectByPath(std::int32_t projectId, const std::string& path,
                      std::optional<Domain::UploadFile>& row);

protected:
    std::string GetUpdateSql() const override;
    std::string GetInsertSql() const override;
    void BindEntity(SQLiteQuery& query, const Domain::UploadFile& entity, bool idLast) const override;
    void ReadEntity(const SQLiteResult& result, Domain::UploadFile& entity) const override;
};

} // namespace DB
