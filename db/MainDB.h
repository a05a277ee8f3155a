#pragma once

#include "db/MainDBDao.h"
#include "db/SQLiteDB.h"

#include <string>

namespace DB {

// The program's database of upload projects and their queued and processed files. A writable open brings
// an older file up to the current schema version, and writes nothing to a current one. Made and dropped
// by its user; not thread-safe.
class MainDB : public SQLiteDB {
public:
    static constexpr int SchemaVersion = 8;

    // Throws SQLiteException when SQLite cannot open the file; path failures go to the error list, and then
    // there are no DAOs.
    MainDB(const std::string& path, int mode);

    // Brings a file of the given version to the current one in one transaction, stamping the version only
    // when every step worked; failures go to the error list. The rows of older layouts are kept.
    void Migrate(int version);

    // None when the constructor found a path failure; the database owns them.
    UploadProjectDao* ProjectDao() const { return projectDao; }
    UploadFileDao* FileDao() const { return fileDao; }
    // The text of the last failed operation of either DAO; empty when none failed.
    std::string GetDaoError() const;
    // Forgets the DAOs' failures, so that the next operation on a kept connection reports only its own.
    void ClearDaoErrors();

private:
    void BringUpToDate();
    bool HasAllSchemaObjects();
    void AddFailureCount();
    void KeepFilesOfAnOldLayout();

    UploadProjectDao* projectDao = nullptr;
    UploadFileDao* fileDao = nullptr;
};

} // namespace DB
