#pragma once

#include "db/EntityDao.h"
#include "engine/UploadProcessDefinitions.h"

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

// Table upload_file, columns in the field order of Domain::UploadFile. Not thread-safe.
class UploadFileDao : public EntityDao<Domain::UploadFile> {
public:
    UploadFileDao() : EntityDao("upload_file") {}

protected:
    std::string GetUpdateSql() const override;
    std::string GetInsertSql() const override;
    void BindEntity(SQLiteQuery& query, const Domain::UploadFile& entity, bool idLast) const override;
    void ReadEntity(const SQLiteResult& result, Domain::UploadFile& entity) const override;
};

} // namespace DB
