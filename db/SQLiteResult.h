#pragma once

#include "db/SQLiteStatement.h"
#include "utils/TDateTime.h"

#include <cstdint>
#include <string>

namespace DB {

// A cursor over the rows of one statement, standing on a row while it exists. A NULL column, and a column
// the row does not have, reads as 0, an empty text or the date-time 0. Not thread-safe.
class SQLiteResult {
public:
    SQLiteResult(sqlite3* connection, sqlite3_stmt* statement, bool ownsStatement);
    ~SQLiteResult();
    SQLiteResult(const SQLiteResult&) = delete;
    SQLiteResult& operator=(const SQLiteResult&) = delete;

    // Steps to the next row; false when there is none. A failed step throws SQLiteException, so that the rows
    // read before it are never taken for all of them.
    bool Next();

    int ColumnCount() const;
    std::int32_t GetInt(int column) const;
    std::int64_t GetInt64(int column) const;
    std::string GetText(int column) const;
    // Throws App::Exception when the stored text holds a date outside the calendar.
    TDateTime GetDateTime(int column) const;

    void Get(int column, std::int32_t& value) const { value = GetInt(column); }
    void Get(int column, std::int64_t& value) const { value = GetInt64(column); }
    void Get(int column, std::string& value) const { value = GetText(column); }
    void Get(int column, TDateTime& value) const { value = GetDateTime(column); }

private:
    bool HasColumn(int column) const;

    sqlite3* connection;
    sqlite3_stmt* statement;
    bool ownsStatement;
};

} // namespace DB
