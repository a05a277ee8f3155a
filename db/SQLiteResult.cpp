#include "db/SQLiteResult.h"

#include "db/SQLite.h"
#include "db/SQLiteDateTime.h"

namespace DB {

SQLiteResult::SQLiteResult(sqlite3* connection, sqlite3_stmt* statement, bool ownsStatement)
    : connection(connection), statement(statement), ownsStatement(ownsStatement) {}

SQLiteResult::~SQLiteResult() {
    if (ownsStatement)
        sqlite3_finalize(statement);
}

bool SQLiteResult::Next() {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return true;
    SQLite::CheckDone(connection, rc, statement, {});
    return false;
}

int SQLiteResult::ColumnCount() const {
    return sqlite3_column_count(statement);
}

// An older file can lack a column that a newer row record reads.
bool SQLiteResult::HasColumn(int column) const {
    return column >= 0 && column < ColumnCount();
}

std::int32_t SQLiteResult::GetInt(int column) const {
    return HasColumn(column) ? sqlite3_column_int(statement, column) : 0;
}

std::int64_t SQLiteResult::GetInt64(int column) const {
    return HasColumn(column) ? sqlite3_column_int64(statement, column) : 0;
}

std::string SQLiteResult::GetText(int column) const {
    if (!HasColumn(column))
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text)
        return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

TDateTime SQLiteResult::GetDateTime(int column) const {
    return ParseDateTimeText(GetText(column));
}

} // namespace DB
