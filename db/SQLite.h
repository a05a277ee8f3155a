#pragma once

#include "db/SQLiteFilter.h"
#include "db/SQLiteQuery.h"
#include "db/SQLiteResult.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace DB {

class SQLiteException;

// One open connection to one database file, open from construction to destruction, with counted nested
// transactions and a cache of prepared statements. Failures raise SQLiteException. A symbolic link at the
// file's own name, or at the name of one of its side files (-wal, -shm, -journal), is never followed, so that
// a link planted there cannot make the program create or change a database elsewhere; links in the folders
// above it are. Not thread-safe: one thread uses a connection and everything made from it.
class SQLite {
public:
    static constexpr int ReadWrite = 0; // the file is created when missing
    static constexpr int ReadOnly = 1;

    SQLite(const std::string& path, int mode);
    // Never throws; an open transaction is rolled back by the close.
    ~SQLite();
    SQLite(const SQLite&) = delete;
    SQLite& operator=(const SQLite&) = delete;

    bool IsReadOnly() const { return mode == ReadOnly; }
    const std::string& GetPath() const { return path; }
    sqlite3* Handle() const { return db; }

    // True when resultCode is expected, else throws "SQL command failed", with the statement's text and sql2
    // when given.
    static bool ThrowIfFailed(sqlite3* connection, int resultCode, int expected, sqlite3_stmt* statement,
                              const std::string& sql2);
    static bool CheckOk(sqlite3* connection, int resultCode, sqlite3_stmt* statement,
                        const std::string& sql2);
    static bool CheckDone(sqlite3* connection, int resultCode, sqlite3_stmt* statement,
                          const std::string& sql2);

    // A new query that the caller owns.
    std::unique_ptr<SQLiteQuery> GetQuery(const std::string& sql, const SQLiteFilter& filter);
    std::unique_ptr<SQLiteQuery> GetQuery(const std::string& sql);
    // The query cached under id, made from sql on first use; on later uses it is reset and keeps its first
    // text, taking only the filter's id. The connection owns it.
    SQLiteQuery& GetQuery(const std::string& sql, const SQLiteFilter& filter, int id);
    SQLiteQuery& GetQuery(const std::string& sql, int id);
    // The query for exactly this text, prepared on first use and reset on every later one, so that a
    // statement run once per row of a call is prepared once. The connection owns it.
    SQLiteQuery& GetCachedQuery(const std::string& sql);

    // Steps the query, bound by the caller, once and hands its row, when it gives one, to read; the query is
    // rewound afterwards in every case, so that a cached query holds no read lock between its uses. False
    // when no row came.
    template <class Read> bool QueryFirstRow(SQLiteQuery& query, Read&& read) {
        sqlite3_stmt* const statement = query.BindFilterId();
        const Rewind rewind{statement};
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            return false;
        ThrowIfFailed(db, rc, SQLITE_ROW, statement, {});
        const SQLiteResult result(db, statement, false);
        read(result);
        return true;
    }

    // Every wait for another connection's lock, all statements together, ends `limit` after this call; a
    // statement that would wait longer fails with SQLITE_BUSY ("database is locked"). Without it a locked
    // file fails at once.
    void LimitLockWaits(std::chrono::milliseconds limit);

    // Prepares, steps once and finalizes a statement that gives no row.
    void Execute(const std::string& sql);
    // Binds the filter id and steps once; the owner resets the query before using it again.
    void Execute(SQLiteQuery& query);
    // Runs one or more statements separated by semicolons.
    void ExecuteUtf8(const std::string& sql);
    // Column 0 of the first row as int32; a statement that gives no row raises.
    int ExecuteScalar(const std::string& sql);
    // A result standing on the first row, or none when the statement gives no row.
    std::unique_ptr<SQLiteResult> ExecuteQuery(const std::string& sql, const SQLiteFilter& filter);
    std::unique_ptr<SQLiteResult> ExecuteQuery(const std::string& sql);

    // Only the outermost pair talks to SQLite; inner pairs only count. A failed end rolls back, so no
    // transaction stays open after it.
    // forWriting takes the write lock at once (waiting for it as any statement does), so that a transaction
    // that reads before it writes never finds its reads overtaken by another connection's commit.
    void BeginTransaction(bool forWriting = false);
    void EndTransaction();
    // At the outermost level rolls back at once. Inside, it marks the whole transaction to be rolled back by
    // the outermost end, which then raises.
    void RollbackTransaction() noexcept;
    int GetTransactionDepth() const { return transactionDepth; }

    // A text that changes with every transaction committed on the file, by this connection or another, in any
    // journal mode, and that never repeats on another connection: this connection's identity, SQLite's
    // data version (commits of other connections) and this connection's count of changed rows. Read inside a
    // transaction, which keeps it valid for the reads that follow; empty outside one and when it cannot be
    // read.
    std::optional<std::string> ReadChangeStamp();

private:
    struct Rewind {
        sqlite3_stmt* statement;
        ~Rewind() { sqlite3_reset(statement); }
    };

    void Open();
    void RefuseLinkedSideFiles() const;
    SQLiteException LinkRefusal(const std::string& linked) const;
    static std::string OpenName(const std::string& path);
    static int WaitWhileLocked(void* connection, int attempt);

    std::string path;
    int mode;
    sqlite3* db = nullptr;
    int transactionDepth = 0;
    bool rollbackOnly = false;
    std::map<int, std::unique_ptr<SQLiteQuery>> queries;
    std::unordered_map<std::string, std::unique_ptr<SQLiteQuery>> queriesByText;
    std::chrono::steady_clock::time_point lockWaitEnd;
    std::uint64_t identity = 0; // random, so that no other connection's stamps match this one's
};

} // namespace DB
