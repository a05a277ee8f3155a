#pragma once

#include "db/SQLite.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace DB {

// Works on one table of a database through that database's connection; lives as long as the connection.
// Failures come back as false or 0, and GetLastError keeps the text of the last one. Not thread-safe.
class SQLiteDBDao {
public:
    explicit SQLiteDBDao(std::string table) : table(std::move(table)) {}
    virtual ~SQLiteDBDao() = default;
    SQLiteDBDao(const SQLiteDBDao&) = delete;
    SQLiteDBDao& operator=(const SQLiteDBDao&) = delete;

    void SetDb(SQLite* db) { connection = db; }
    SQLite* GetDb() const { return connection; }
    const std::string& GetTable() const { return table; }

    // Throws SQLiteException.
    int LastInsertRowId();
    // The where texts begin with "where"; an empty one takes every row of the table.
    int Count(const std::string& where);
    // The same for a where text that a caller uses again and again: its statement is prepared once per
    // connection. Not for texts that name single files or positions, which would each stay prepared.
    int CountPrepared(const std::string& where);
    bool Exists(const std::string& where);
    // In a transaction of its own, which a failure rolls back.
    bool Delete(const std::string& where);
    // The ids of the selected rows in the where text's order; false when the statement failed.
    bool SelectIds(const std::string& where, std::vector<std::int32_t>& ids);

    // Why the last failed operation failed; empty while none has, or since ClearLastError.
    const std::string& GetLastError() const { return lastError; }
    void ClearLastError() { lastError.clear(); }

protected:
    // Keeps the failure's text and answers false.
    bool Failed(const std::exception& error) {
        lastError = error.what();
        return false;
    }

    std::string table;
    SQLite* connection = nullptr;
    std::string lastError;
};

// A second kind of data-access object that a database can own; nothing in this system makes one.
class SQLiteDBJoinDao {
public:
    virtual ~SQLiteDBJoinDao() = default;
};

} // namespace DB
