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

std::optional<int> SQLiteDB::ReadUserVersion() {
    try {
        return connection->ExecuteScalar("PRAGMA user_version");
    } catch (const App::Exception& error) {
        AddError("Unable to read the schema version");
        AddError(error.what());
        return std::nullopt;
    }
}

void SQLiteDB::AddSchemaPart(const std::string& text) {
    schemaParts.push_back(text);
}

bool SQLiteDB::RunSchemaParts() {
    bool allRan = true;
    for (size_t i = 0; i < schemaParts.size(); ++i) {
        try {
            connection->ExecuteUtf8(schemaParts[i]);
        } catch (const App::Exception& error) {
            AddError("Unable to create schema part (1), " + std::to_string(i));
            AddError(error.what());
            allRan = false;
        }
    }
    return allRan;
}

// The texts and the version land together or not at all, so that a stamped version always means its schema.
bool SQLiteDB::CreateSchema(int version) {
    if (IsReadOnly())
        return false;
    try {
        SQLiteTransaction transaction(*connection);
        if (!RunSchemaParts())
            return false;
        connection->Execute("pragma user_version = " + std::to_string(version) + ";");
        transaction.Commit();
        return true;
    } catch (const App::Exception& error) {
        AddError("Unable to create schema (2)");
        AddError(error.what());
        return false;
    }
}

// A write-ahead log whose commits are not synced one by one: a kill or a crash of the program loses no
// commit and never damages the file, while a power loss can lose the last commits since the log was last
// synced (at its checkpoints), which leaves the file as it was a moment earlier. Readers and one writer do
// not wait for each other, so another program can read the file while a run writes it.
void SQLiteDB::ApplyPragmas() {
    connection->LimitLockWaits(LockWaitLimit);
    TryExecuteScalar("pragma locking_mode = normal;");
    TryExecute("pragma temp_store = memory;");
    TryExecuteScalar("pragma threads = 4;");
    if (IsReadOnly())
        return;
    TryExecuteScalar("pragma journal_mode = wal;");
    TryExecute("pragma synchronous = normal;");
    TryExecute("pragma foreign_keys = on;");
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
