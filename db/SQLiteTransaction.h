#pragma once

#include "db/SQLite.h"

namespace DB {

// A transaction on a connection that rolls back when it goes without Commit, so that no failed statement
// leaves its transaction open for the next one. Nests through the connection's count.
class SQLiteTransaction {
public:
    // Throws SQLiteException when the transaction cannot begin.
    explicit SQLiteTransaction(SQLite& connection) : connection(connection) { connection.BeginTransaction(); }
    ~SQLiteTransaction() {
        if (!committed)
            connection.RollbackTransaction();
    }
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;

    // Throws SQLiteException when the end fails; the transaction is rolled back then.
    void Commit() {
        committed = true;
        connection.EndTransaction();
    }

private:
    SQLite& connection;
    bool committed = false;
};

} // namespace DB
