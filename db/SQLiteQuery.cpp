#include "db/SQLiteQuery.h"

#include "db/SQLite.h"
#include "db/SQLiteDateTime.h"

namespace DB {

SQLiteQuery::SQLiteQuery(sqlite3* connection, const std::string& sql, const SQLiteFilter& filter)
    : connection(connection), sql(sql), filter(filter) {
    Prepare();
}

std::string SQLiteQuery::GetSql() const {
    return filter.useClause ? sql + filter.clause : sql;
}

void SQLiteQuery::Prepare() {
    const std::string text = GetSql();
    sqlite3_stmt* prepared = nullptr;
    const int rc =
        sqlite3_prepare_v2(connection, text.c_str(), static_cast<int>(text.size() + 1), &prepared, nullptr);
    statement.reset(prepared);
    SQLite::CheckOk(connection, rc, nullptr, {});
}

void SQLiteQuery::CheckBind(int resultCode) {
    SQLite::CheckOk(connection, resultCode, statement.get(), {});
    ++bindIndex;
}

void SQLiteQuery::BindInt(std::int32_t value) {
    CheckBind(sqlite3_bind_int(statement.get(), bindIndex, value));
}

void SQLiteQuery::BindInt64(std::int64_t value) {
    CheckBind(sqlite3_bind_int64(statement.get(), bindIndex, value));
}

void SQLiteQuery::BindText(const std::string& value) {
    CheckBind(sqlite3_bind_text(statement.get(), bindIndex, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
}

void SQLiteQuery::Bind(TDateTime value) {
    BindText(FormatDateTimeText(value));
}

sqlite3_stmt* SQLiteQuery::BindFilterId() {
    if (filter.hasId && filter.useClause)
        BindInt(filter.id);
    return statement.get();
}

void SQLiteQuery::Reset() {
    // The reset's own result repeats the last step's failure, which was reported when it happened.
    sqlite3_reset(statement.get());
    SQLite::CheckOk(connection, sqlite3_clear_bindings(statement.get()), statement.get(), {});
    bindIndex = 1;
}

} // namespace DB
