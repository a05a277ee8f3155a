#pragma once

#include "db/SQLiteFilter.h"
#include "db/SQLiteStatement.h"
#include "utils/TDateTime.h"

#include <cstdint>
#include <string>

namespace DB {

// One prepared statement with positional binding. Made by SQLite::GetQuery; it must go before the connection
// that made it. Not thread-safe: used on its connection's thread only.
class SQLiteQuery {
public:
    // Prepares sql plus the filter's clause; throws SQLiteException when SQLite refuses the text.
    SQLiteQuery(sqlite3* connection, const std::string& sql, const SQLiteFilter& filter);
    SQLiteQuery(const SQLiteQuery&) = delete;
    SQLiteQuery& operator=(const SQLiteQuery&) = delete;

    std::string GetSql() const;
    const SQLiteFilter& GetFilter() const { return filter; }
    void SetFilterId(std::int32_t id) { filter.id = id; }

    // Each binds at the next position. Text is copied by SQLite at once; an empty text binds as text, never
    // as NULL; a date-time binds as its stored text.
    void BindInt(std::int32_t value);
    void BindInt64(std::int64_t value);
    void BindText(const std::string& value);
    void Bind(std::int32_t value) { BindInt(value); }
    void Bind(std::int64_t value) { BindInt64(value); }
    void Bind(const std::string& value) { BindText(value); }
    void Bind(TDateTime value);

    // Binds the filter's id at the next position when the filter carries one and its clause is used.
    sqlite3_stmt* BindFilterId();
    // Clears the bindings and rewinds the statement; bindings start again at position 1.
    void Reset();

    sqlite3_stmt* Statement() const { return statement.get(); }
    sqlite3* Connection() const { return connection; }

private:
    void Prepare();
    void CheckBind(int resultCode);

    sqlite3* connection;
    StatementHandle statement;
    std::string sql;
    SQLiteFilter filter;
    int bindIndex = 1;
};

} // namespace DB
