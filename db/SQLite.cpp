#include "db/SQLite.h"

#include "db/SQLiteException.h"
#include "utils/Exception.h"
#include "utils/FolderUtils.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

namespace DB {

namespace {

std::string StatementText(sqlite3_stmt* statement) {
    const char* text = statement ? sqlite3_sql(statement) : nullptr;
    return text ? text : "";
}

StatementHandle PrepareStatement(sqlite3* db, const std::string& sql, const std::string& sql2) {
    sqlite3_stmt* prepared = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size() + 1), &prepared, nullptr);
    StatementHandle statement(prepared);
    SQLite::CheckOk(db, rc, nullptr, sql2);
    return statement;
}

// Leaves the connection in autocommit mode; the result is of no use to anyone.
void SendRollback(sqlite3* db) {
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
}

} // namespace

SQLite::SQLite(const std::string& path, int mode) : path(path), mode(mode) {
    if (mode != ReadWrite && mode != ReadOnly)
        throw SQLiteException("invalid DB mode when accessing \"" + path + "\"");
    Open();
}

SQLite::~SQLite() {
    queries.clear();
    queriesByText.clear();
    // The v2 close never fails on statements that are still open; it closes once they are finalized.
    sqlite3_close_v2(db);
}

// SQLite refuses a link at any step of the name it is given when it is told not to follow one, so the folder
// is given by its real path and only a link at the file's own name is refused. SQLite is built to read
// "file:" names as URIs; a relative path must still name a file.
std::string SQLite::OpenName(const std::string& path) {
    const std::filesystem::path given(path);
    std::error_code error;
    const std::filesystem::path folder = given.has_parent_path()
                                             ? std::filesystem::canonical(given.parent_path(), error)
                                             : std::filesystem::path();
    if (!folder.empty() && !error)
        return (folder / given.filename()).string();
    return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

// SQLite opens its side files without following a link either, but fails later and says only that it could
// not open the database; a link there is told as plainly as one at the file's own name.
void SQLite::RefuseLinkedSideFiles() const {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string side = path + suffix;
        if (Utils::IsSymbolicLink(side))
            throw LinkRefusal(side);
    }
}

SQLiteException SQLite::LinkRefusal(const std::string& linked) const {
    return SQLiteException("Unable to open database file \"" + path +
                           "\": " + std::filesystem::path(linked).filename().string() +
                           " is a symbolic link, which is never followed");
}

void SQLite::Open() {
    identity = std::random_device()();
    identity = identity << 32 | std::random_device()();
    RefuseLinkedSideFiles();
    const std::string name = OpenName(path);
    const int access = mode == ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    const int rc = sqlite3_open_v2(name.c_str(), &db, access | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc == SQLITE_OK)
        return;
    const bool link = sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK;
    SQLiteException error =
        link ? LinkRefusal(path) : SQLiteException("Unable to open database file \"" + path + "\"", db);
    sqlite3_close(db);
    db = nullptr;
    throw error;
}

bool SQLite::ThrowIfFailed(sqlite3* connection, int resultCode, int expected, sqlite3_stmt* statement,
                           const std::string& sql2) {
    if (resultCode == expected)
        return true;
    std::string message = "SQL command failed";
    if (const std::string text = StatementText(statement); !text.empty())
        message += " (sql=" + text + ")";
    if (!sql2.empty())
        message += " (sql2=" + sql2 + ")";
    throw SQLiteException(message, connection);
}

bool SQLite::CheckOk(sqlite3* connection, int resultCode, sqlite3_stmt* statement, const std::string& sql2) {
    return ThrowIfFailed(connection, resultCode, SQLITE_OK, statement, sql2);
}

bool SQLite::CheckDone(sqlite3* connection, int resultCode, sqlite3_stmt* statement,
                       const std::string& sql2) {
    return ThrowIfFailed(connection, resultCode, SQLITE_DONE, statement, sql2);
}

std::unique_ptr<SQLiteQuery> SQLite::GetQuery(const std::string& sql, const SQLiteFilter& filter) {
    return std::make_unique<SQLiteQuery>(db, sql, filter);
}

std::unique_ptr<SQLiteQuery> SQLite::GetQuery(const std::string& sql) {
    return GetQuery(sql, SQLiteFilter::None());
}

SQLiteQuery& SQLite::GetQuery(const std::string& sql, const SQLiteFilter& filter, int id) {
    auto found = queries.find(id);
    if (found == queries.end())
        return *queries.emplace(id, GetQuery(sql, filter)).first->second;
    SQLiteQuery& query = *found->second;
    query.Reset();
    if (filter.hasId && filter.useClause)
        query.SetFilterId(filter.id);
    return query;
}

SQLiteQuery& SQLite::GetQuery(const std::string& sql, int id) {
    return GetQuery(sql, SQLiteFilter::None(), id);
}

SQLiteQuery& SQLite::GetCachedQuery(const std::string& sql) {
    auto found = queriesByText.find(sql);
    if (found == queriesByText.end())
        return *queriesByText.emplace(sql, GetQuery(sql)).first->second;
    found->second->Reset();
    return *found->second;
}

void SQLite::LimitLockWaits(std::chrono::milliseconds limit) {
    lockWaitEnd = std::chrono::steady_clock::now() + limit;
    sqlite3_busy_handler(db, &SQLite::WaitWhileLocked, this);
}

// SQLite's busy handler: 0 gives up. Short naps first, as most commits of another connection end within
// milliseconds.
int SQLite::WaitWhileLocked(void* connection, int attempt) {
    using namespace std::chrono;
    const auto left = static_cast<SQLite*>(connection)->lockWaitEnd - steady_clock::now();
    if (left <= steady_clock::duration::zero())
        return 0;
    const auto nap = std::min(milliseconds(std::min(attempt + 1, 20)), ceil<milliseconds>(left));
    sqlite3_sleep(static_cast<int>(nap.count()));
    return 1;
}

void SQLite::Execute(const std::string& sql) {
    const StatementHandle statement = PrepareStatement(db, sql, {});
    CheckDone(db, sqlite3_step(statement.get()), statement.get(), sql);
}

void SQLite::Execute(SQLiteQuery& query) {
    sqlite3_stmt* statement = query.BindFilterId();
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return;
    try {
        CheckDone(db, rc, statement, {});
    } catch (...) {
        // A statement left on a row would keep its read transaction open.
        sqlite3_reset(statement);
        throw;
    }
}

void SQLite::ExecuteUtf8(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    CheckOk(db, rc, nullptr, sql);
}

int SQLite::ExecuteScalar(const std::string& sql) {
    const StatementHandle statement = PrepareStatement(db, sql, sql);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        throw SQLiteException("execute scalar sql \"" + StatementText(statement.get()) + "\" failed", db);
    return sqlite3_column_int(statement.get(), 0);
}

std::unique_ptr<SQLiteResult> SQLite::ExecuteQuery(const std::string& sql, const SQLiteFilter& filter) {
    const std::string text = filter.useClause ? sql + filter.clause : sql;
    StatementHandle statement = PrepareStatement(db, text, text);
    if (filter.hasId)
        CheckOk(db, sqlite3_bind_int(statement.get(), 1, filter.id), statement.get(), {});
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW)
        return std::make_unique<SQLiteResult>(db, statement.release(), true);
    if (rc == SQLITE_DONE)
        return nullptr;
    throw SQLiteException("execute query sql \"" + StatementText(statement.get()) + "\" failed", db);
}

std::unique_ptr<SQLiteResult> SQLite::ExecuteQuery(const std::string& sql) {
    return ExecuteQuery(sql, SQLiteFilter::None());
}

void SQLite::BeginTransaction(bool forWriting) {
    if (transactionDepth == 0) {
        try {
            Execute(forWriting ? "BEGIN IMMEDIATE TRANSACTION;" : "BEGIN TRANSACTION;");
        } catch (const App::Exception&) {
            throw SQLiteException("begin transaction failed", db);
        }
        rollbackOnly = false;
    }
    ++transactionDepth;
}

void SQLite::EndTransaction() {
    if (transactionDepth < 1)
        return;
    if (--transactionDepth > 0)
        return;
    if (rollbackOnly) {
        rollbackOnly = false;
        SendRollback(db);
        throw SQLiteException("end transaction failed: an inner transaction was rolled back");
    }
    try {
        Execute("END TRANSACTION;");
    } catch (const App::Exception&) {
        SQLiteException error("end transaction failed", db);
        SendRollback(db);
        throw error;
    }
}

void SQLite::RollbackTransaction() noexcept {
    if (transactionDepth < 1)
        return;
    if (--transactionDepth > 0) {
        rollbackOnly = true;
        return;
    }
    rollbackOnly = false;
    SendRollback(db);
}

std::optional<std::string> SQLite::ReadChangeStamp() {
    if (sqlite3_get_autocommit(db))
        return std::nullopt;
    // Any read takes the read lock (or the WAL snapshot), which then keeps the stamp true until the end.
    std::int32_t dataVersion = 0;
    try {
        dataVersion = ExecuteScalar("pragma data_version;");
    } catch (const App::Exception&) {
        return std::nullopt;
    }
    return std::to_string(identity) + ':' + std::to_string(dataVersion) + ':' +
           std::to_string(sqlite3_total_changes64(db));
}

} // namespace DB
