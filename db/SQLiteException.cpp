#include "db/SQLiteException.h"

#include <sqlite3.h>

namespace DB {

namespace {

constexpr char Prefix[] = "DB error: ";

std::string FileNamePrefix(sqlite3* connection) {
    const char* fileName = connection ? sqlite3_db_filename(connection, "main") : nullptr;
    if (!fileName || !*fileName)
        return {};
    return "\"" + std::string(fileName) + "\" - ";
}

std::string Describe(const std::string& message, sqlite3* connection) {
    const int code = connection ? sqlite3_errcode(connection) : 0;
    const char* error = connection ? sqlite3_errmsg(connection) : "";
    return FileNamePrefix(connection) + message + " - " + error + "," + std::to_string(code);
}

} // namespace

SQLiteException::SQLiteException(const std::string& message)
    : App::Exception(Prefix + message), text(Prefix + message) {}

SQLiteException::SQLiteException(const std::string& message, sqlite3* connection)
    : App::Exception(Prefix + Describe(message, connection)),
      errorCode(connection ? sqlite3_errcode(connection) : 0), text(App::Exception::what()) {}

void SQLiteException::SetMessage(const std::string& message) {
    text = Prefix + message;
}

} // namespace DB
