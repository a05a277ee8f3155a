#pragma once

#include "app/ModuleErrorHandler.h"
#include "db/SQLite.h"
#include "db/SQLiteDBDao.h"

#include <chrono>
#include <memory>
#include <optional>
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

    // The longest a connection waits for other connections' locks, all its statements together; a
    // connection lives for one operation, so this bounds the operation's wait.
    static constexpr std::chrono::milliseconds LockWaitLimit{3000};

    // Empty, with the reason in the error list, when the version cannot be read (a locked file): that is no
    // version 0.
    std::optional<int> ReadUserVersion();
    void AddSchemaPart(const std::string& text);
    // Writable only: runs the schema texts and stamps the version in one transaction, which is rolled back
    // when any of them fails (the failures go to the error list). The texts must be safe to run again. True
    // when it committed.
    bool CreateSchema(int version);
    // Connection settings, applied once per connection; failures are ignored.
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
    bool RunSchemaParts();

    std::string path;
    std::unique_ptr<SQLite> connection;
    std::vector<std::unique_ptr<SQLiteDBDao>> daos;
    std::vector<std::unique_ptr<SQLiteDBJoinDao>> joinDaos;
    std::vector<std::string> schemaParts;
};

} // namespace DB
