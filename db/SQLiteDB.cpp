#include "db/SQLiteDB.h"

#include "db/SQLiteTransaction.h"
#include "utils/Exception.h"

#include <filesystem>

namespace DB {

namespace fs = std::filesystem;

SQLiteDB::SQLiteDB(const std::string& path, int mode) : path(path) {
    if (!CheckPath(mode))
        return;
    connection = std::make_unique<SQLite>(path, mode);
    ApplyPragmas();
}

SQLiteDB::~SQLiteDB() {
    // The connection goes first: its statements are finalized before the objects that used it.
    connection.reset();
    daos.clear();
    joinDaos.clear();
}

bool SQLiteDB::CheckPath(int mode) {
    if (path.empty()) {
        AddError("No DB path given");
        return false;
    }
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) {
        fs::create_directories(folder, error);
        if (!fs::is_directory(folder, error)) {
            AddError("Unable to create directory at " + path);
            return false;
        }
    }
    if (mode == SQLite::ReadOnly && !fs::exists(path, error)) {
        AddError("DB path not found");
        return false;
    }
    return true;
}

bool SQLiteDB::IsReadOnly() const {
    return !connection || connection->IsReadOnly();
}

int SQLiteDB::GetUserVersion() {
    return TryExecuteScalar("PRAGMA user_version");
}

void SQLiteDB::AddSchemaPart(const std::string& text) {
    schemaParts.push_back(text);
}

void SQLiteDB::RunSchemaParts() {
    for (size_t i = 0; i < schemaParts.size(); ++i) {
        if (!TryExecuteUtf8(schemaParts[i]))
            AddError("Unable to create schema part (1), " + std::to_string(i));
    }
}

void SQLiteDB::CreateSchema(int version) {
    if (!IsReadOnly()) {
        try {
            SQLiteTransaction transaction(*connection);
            RunSchemaParts();
            transaction.Commit();
        } catch (const App::Exception&) {
            AddError("Unable to create schema (2)");
        }
        TryExecute("pragma user_version = " + std::to_string(version) + ";");
    }
    ApplyPragmas();
}

void SQLiteDB::ApplyPragmas() {
    TryExecuteScalar("pragma locking_mode = normal;");
    TryExecute("pragma temp_store = memory;");
    TryExecuteScalar("pragma busy_timeout = 60000;");
    TryExecuteScalar("pragma threads = 4;");
    if (IsReadOnly())
        return;
    TryExecute("pragma synchronous = off;");
    TryExecute("pragma foreign_keys = on;");
    TryExecuteScalar("pragma journal_mode = memory;");
    TryExecute("pragma cache_size = 10000;");
}

bool SQLiteDB::TryExecute(const std::string& sql) {
    try {
        connection->Execute(sql);
        return true;
    } catch (const App::Exception&) {
        return false;
    }
}

bool SQLiteDB::TryExecuteUtf8(const std::string& sql) {
    try {
        connection->ExecuteUtf8(sql);
        return true;
    } catch (const App::Exception&) {
        return false;
    }
}

int SQLiteDB::TryExecuteScalar(const std::string& sql) {
    try {
        return connection->ExecuteScalar(sql);
    } catch (const App::Exception&) {
        return 0;
    }
}

} // namespace DB
