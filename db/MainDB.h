#pragma once

#include "db/MainDBDao.h"
#include "db/SQLiteDB.h"

#include <string>

namespace DB {

// The program's database of upload projects and their queued and processed files. A writable open brings
// an older file up to the current schema version. Made and dropped around each operation; not thread-safe.
class MainDB : public SQLiteDB {
public:
    static constexpr int SchemaVersion = 8;

    // Throws SQLiteException when SQLite cannot open the file; path failures go to the error list, and then
    // there are no DAOs.
    MainDB(const std::string& path, int mode);

    // Brings a file of the given version to the current one; upload_file rows of versions below 7 are lost.
    void Migrate(int version);

    // None when the constructor found a path failure; the database owns them.
    UploadProjectDao* ProjectDao() const { return projectDao; }
    UploadFileDao* FileDao() const { return fileDao; }

private:
    UploadProjectDao* projectDao = nullptr;
    UploadFileDao* fileDao = nullptr;
};

} // namespace DB
