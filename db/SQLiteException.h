#pragma once

#include "utils/Exception.h"

#include <string>

struct sqlite3;

namespace DB {

// The one exception type of the database layer. Its message always begins "DB error: ".
class SQLiteException : public App::Exception {
public:
    explicit SQLiteException(const std::string& message);
    // Adds the connection's file name, SQLite's error text and error code to the message.
    SQLiteException(const std::string& message, sqlite3* connection);

    int GetErrorCode() const { return errorCode; }
    const char* what() const noexcept override { return text.c_str(); }
    void SetMessage(const std::string& message);

private:
    int errorCode = 0;
    std::string text;
};

} // namespace DB
