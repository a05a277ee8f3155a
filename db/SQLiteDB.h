#pragma once

#include "app/ModuleErrorHandler.h"
#include "db/SQLite.h"
#include "db/SQLiteDBDao.h"

#include <memory>
#include <string>
#include <vector>

namespace DB {

// Base of a concrete database: checks the file's path, opens one connection, applies the connection
// settings, creates the registered schema and owns the data-access objects on the connection. Failed path
// checks and schema statements go to the error list; only a failed open throws (SQLiteException). Not
// thread-safe.
class SQLiteDB : public App::ModuleErrorHandler {
public:
    // mode as SQLite: 0 read-write (the file is created), 1 read-only.
    SQLiteDB(const std::string& path, int mode);
    virtual ~SQLiteDB();
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    // True also when there is no connection.
    bool IsReadOnly() const;
    const std::string& GetPath() const { return path; }
    // None when a path check failed.
    SQLite* GetConnection() const { return connection.get(); }

    // 0 also when it cannot be read.
    int GetUserVersion();
    void AddSchemaPart(const std::string& text);
    // Runs the schema texts in one transaction and stamps the version (writable only), then applies the
    // connection settings. The texts must be safe to run again.
    void CreateSchema(int version);
    // Connection settings; failures are ignored.
    void ApplyPragmas();

    // These swallow App::Exception and answer false or 0.
    bool TryExecute(const std::string& sql);
    bool TryExecuteUtf8(const std::string& sql);
    int TryExecuteScalar(const std::string& sql);

    void BeginTransaction() { connection->BeginTransaction(); }
    void EndTransaction() { connection->EndTransaction(); }

    // Attaches the connection and takes ownership; returns the same object.
    template <class Dao> Dao* AddDao(std::unique_ptr<Dao> dao) {
        Dao* added = dao.get();
        added->SetDb(connection.get());
        daos.push_back(std::move(dao));
        return added;
    }

private:
    bool CheckPath(int mode);
    void RunSchemaParts();

    std::string path;
    std::unique_ptr<SQLite> connection;
    std::vector<std::unique_ptr<SQLiteDBDao>> daos;
    std::vector<std::unique_ptr<SQLiteDBJoinDao>> joinDaos;
    std::vector<std::string> schemaParts;
};

} // namespace DB
