#include "db/SQLiteDB.h"

#include "db/SQLiteException.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using DB::SQLite;
using DB::SQLiteDB;
using TestSupport::Shell;

std::string Pragma(SQLite& connection, const std::string& name) {
    const auto result = connection.ExecuteQuery("pragma " + name);
    return result ? result->GetText(0) : "";
}

TEST(SQLiteDBTest, PathChecks) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.File("plain"), "not a folder");
    struct Case {
        const char* name;
        std::string path;
        int mode;
        std::vector<std::string> errors;
        bool folderAfterwards;
    };
    // The path passes through a regular file, so no folder can be made beneath it.
    const std::string underFile = dir.File("plain/sub/main.db");
    const Case cases[] = {
        {"empty path", "", SQLite::ReadWrite, {"No DB path given"}, false},
        {"read-only, missing file", dir.File("missing.db"), SQLite::ReadOnly, {"DB path not found"}, true},
        {"read-only, missing folder",
         dir.File("new/missing.db"),
         SQLite::ReadOnly,
         {"DB path not found"},
         true},
        {"folder cannot be made",
         underFile,
         SQLite::ReadWrite,
         {"Unable to create directory at " + underFile},
         false},
    };
    // A read-only case with a missing folder still expects the folder to exist afterwards, while
    // in every case the database file itself must not be created.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SQLiteDB db(c.path, c.mode);
        EXPECT_EQ(db.GetErrors(), c.errors);
        EXPECT_EQ(db.GetConnection(), nullptr);
        // A holder without a connection reports itself read-only whatever mode was asked for.
        EXPECT_TRUE(db.IsReadOnly());
        if (!c.path.empty()) {
            EXPECT_FALSE(fs::exists(c.path));
            EXPECT_EQ(fs::is_directory(fs::path(c.path).parent_path()), c.folderAfterwards);
        }
    }
}

TEST(SQLiteDBTest, WritableOpenCreatesTheFileAndFolder) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("a/b/main.db");
    SQLiteDB db(path, SQLite::ReadWrite);
    EXPECT_FALSE(db.HasErrors());
    EXPECT_FALSE(db.IsReadOnly());
    EXPECT_TRUE(fs::exists(path));
    // A freshly created file has never been stamped, so its version reads 0.
    EXPECT_EQ(db.ReadUserVersion(), 0);
}

TEST(SQLiteDBTest, FailedOpenThrows) {
    TestSupport::TempDir dir;
    // A folder under a database name passes the existence check but SQLite cannot open it, so both
    // modes throw rather than only recording an error.
    fs::create_directory(dir.File("folder.db"));
    for (const int mode : {SQLite::ReadWrite, SQLite::ReadOnly})
        EXPECT_THROW(SQLiteDB(dir.File("folder.db"), mode), DB::SQLiteException);
    // Mode 2 is neither ReadWrite nor ReadOnly.
    EXPECT_THROW(SQLiteDB(dir.File("x.db"), 2), DB::SQLiteException);
}

TEST(SQLiteDBTest, ConnectionSettings) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("main.db");
    struct Expected {
        const char* pragma;
        const char* writable;
        const char* readOnly;
    };
    // A write-ahead log, synced at its checkpoints (synchronous 1 is NORMAL); the mode is the file's, so the
    // read-only connection sees it too.
    const Expected expected[] = {
        {"locking_mode", "normal", "normal"},
        {"temp_store", "2", "2"},
        {"synchronous", "1", "2"},
        {"foreign_keys", "1", "0"},
        {"journal_mode", "wal", "wal"},
        {"cache_size", "10000", "-2000"},
    };
    // The writable connection opens first, so the file exists and is in WAL mode before the
    // read-only connection opens it.
    SQLiteDB writable(path, SQLite::ReadWrite);
    SQLiteDB readOnly(path, SQLite::ReadOnly);
    ASSERT_FALSE(writable.HasErrors());
    ASSERT_FALSE(readOnly.HasErrors());
    // The read-only column shows synchronous, foreign_keys and cache_size at SQLite's defaults, so
    // only the writable connection changes them.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.pragma);
        EXPECT_EQ(Pragma(*writable.GetConnection(), e.pragma), e.writable);
        EXPECT_EQ(Pragma(*readOnly.GetConnection(), e.pragma), e.readOnly);
    }
}

TEST(SQLiteDBTest, SchemaPartsRunInOrderAndTheVersionIsStamped) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("main.db");
    {
        SQLiteDB db(path, SQLite::ReadWrite);
        // One part may hold several statements; both tables of this part must appear.
        db.AddSchemaPart("create table if not exists a (x integer); create table if not exists b (y text);");
        db.AddSchemaPart("create table if not exists c (z integer);");
        EXPECT_TRUE(db.CreateSchema(5));
        EXPECT_FALSE(db.HasErrors());
        EXPECT_EQ(db.ReadUserVersion(), 5);
        EXPECT_TRUE(db.CreateSchema(5)); // again: nothing changes
        EXPECT_FALSE(db.HasErrors());
    }
    // A separate shell reads the file after the holder has closed, so the result shows what
    // reached disk rather than what one connection sees.
    EXPECT_EQ(Shell(path, "select name from sqlite_master order by name; pragma user_version;"),
              "a\nb\nc\n5\n");
}

// A schema that could not be made whole is not stamped: the next writable open tries again.
TEST(SQLiteDBTest, FailedSchemaPartIsReportedAndNothingIsCommitted) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("main.db");
    // The file is stamped with version 2 first, so the final check can tell that the failed run
    // left the old version in place.
    Shell(path, "pragma user_version = 2;");
    {
        SQLiteDB db(path, SQLite::ReadWrite);
        // The misspelt keyword makes the first part fail; the second, valid part must not be
        // committed either.
        db.AddSchemaPart("create tabel broken (x integer);");
        db.AddSchemaPart("create table if not exists fine (x integer);");
        EXPECT_FALSE(db.CreateSchema(3));
        const std::vector<std::string> errors = db.GetErrors();
        ASSERT_EQ(errors.size(), 2u);
        // The first text comes from the holder and the second is SQLite's own message.
        EXPECT_EQ(errors[0], "Unable to create schema part (1), 0");
        EXPECT_NE(errors[1].find("syntax error"), std::string::npos) << errors[1];
        EXPECT_EQ(db.GetConnection()->GetTransactionDepth(), 0);
    }
    // No table names are printed, only version 2: the whole run was rolled back, valid part
    // included.
    EXPECT_EQ(Shell(path, "select name from sqlite_master; pragma user_version;"), "2\n");
}

TEST(SQLiteDBTest, ReadOnlyDatabaseCreatesNothing) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("main.db");
    // The file is made outside the holder so the read-only open finds it.
    Shell(path, "create table existing (x integer);");
    {
        SQLiteDB db(path, SQLite::ReadOnly);
        ASSERT_FALSE(db.HasErrors());
        EXPECT_TRUE(db.IsReadOnly());
        db.AddSchemaPart("create table if not exists other (x integer);");
        // On a read-only database CreateSchema returns false without recording an error, and the
        // file keeps its one table and version 0.
        EXPECT_FALSE(db.CreateSchema(8));
        EXPECT_FALSE(db.HasErrors());
        // temp_store is still applied to the read-only connection, while foreign_keys stays off.
        EXPECT_EQ(Pragma(*db.GetConnection(), "temp_store"), "2");
        EXPECT_EQ(Pragma(*db.GetConnection(), "foreign_keys"), "0");
    }
    EXPECT_EQ(Shell(path, "select name from sqlite_master; pragma user_version;"), "existing\n0\n");
}

TEST(SQLiteDBTest, TryOperationsSwallowFailures) {
    TestSupport::TempDir dir;
    SQLiteDB db(dir.File("main.db"), SQLite::ReadWrite);
    EXPECT_FALSE(db.TryExecute("selec 1"));
    // The first statement of this text is valid and only the second fails, yet the call as a whole
    // reports false.
    EXPECT_FALSE(db.TryExecuteUtf8("create table x (a); selec 1;"));
    // A query with no row yields 0, the same value a failure would give.
    EXPECT_EQ(db.TryExecuteScalar("select 1 where 0"), 0);
    EXPECT_TRUE(db.TryExecute("create table y (a)"));
    EXPECT_EQ(db.TryExecuteScalar("select 42"), 42);
    EXPECT_FALSE(db.HasErrors());
}

} // namespace
