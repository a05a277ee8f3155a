/*
 * Tests the table accessor on a freshly opened main database, where each test starts from one
 * project row and three upload_file rows. The tests cover counting and existence through filter
 * clauses, deletes with and without a where clause, reading ids in the order a clause sets, and
 * the last inserted row id. A failing call must return false and leave SQLite outside any
 * transaction.
 */
#include "db/SQLiteDBDao.h"

#include "db/MainDB.h"
#include "db/MainDBFilters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using DB::MainDB;

class SQLiteDBDaoTest : public ::testing::Test {
protected:
    SQLiteDBDaoTest() : db(dir.File("main_db.db"), DB::SQLite::ReadWrite) {
        // The ids go in out of order (3, 5, 4) while the paths sort /a, /b, /c, so SelectIds can
        // only pass by following the text's order.
        db.GetConnection()->ExecuteUtf8(
            "insert into upload_project values (1, 'North');"
            "insert into upload_file (id, project_id, path, upload_status) values "
            "(3, 1, '/a', 0), (5, 1, '/b', 2), (4, 1, '/c', 2);");
    }

    // SQLite is in autocommit mode exactly when no transaction is open, so this reads the engine's
    // state rather than the wrapper's depth counter.
    bool InTransaction() const { return !sqlite3_get_autocommit(db.GetConnection()->Handle()); }

    TestSupport::TempDir dir;
    MainDB db;
};

TEST_F(SQLiteDBDaoTest, CountAndExists) {
    DB::SQLiteDBDao& files = *db.FileDao();
    EXPECT_EQ(files.Count(""), 3);
    EXPECT_EQ(files.Count(DB::UploadFilesProcessedFilter(1, false, false, 0)), 2);
    EXPECT_TRUE(files.Exists(DB::UploadFilesByPathFilter(1, "/a")));
    // Project 2 has no rows, so the same path must not be found there.
    EXPECT_FALSE(files.Exists(DB::UploadFilesByPathFilter(2, "/a")));
}

TEST_F(SQLiteDBDaoTest, MissingTableCountsNothing) {
    // The table does not exist, so every call is expected to answer zero or false instead of
    // throwing.
    DB::SQLiteDBDao missing("no_such_table");
    missing.SetDb(db.GetConnection());
    EXPECT_EQ(missing.Count(""), 0);
    EXPECT_FALSE(missing.Exists(""));
    EXPECT_FALSE(missing.Delete(""));
    EXPECT_FALSE(InTransaction());
}

TEST_F(SQLiteDBDaoTest, DeleteWithAndWithoutWhere) {
    DB::SQLiteDBDao& files = *db.FileDao();
    EXPECT_TRUE(files.Delete(DB::IdFilter(5)));
    EXPECT_EQ(files.Count(""), 2);
    EXPECT_TRUE(files.Delete(""));
    EXPECT_EQ(files.Count(""), 0);
}

TEST_F(SQLiteDBDaoTest, FailedDeleteLeavesNoTransactionOpen) {
    DB::SQLiteDBDao& files = *db.FileDao();
    // The unknown column makes the delete fail; the next checks show that neither SQLite nor the
    // depth counter is left in a transaction and that a later delete still works.
    EXPECT_FALSE(files.Delete("where no_such_column = 1"));
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(db.GetConnection()->GetTransactionDepth(), 0);
    EXPECT_TRUE(files.Delete(DB::IdFilter(3)));
    EXPECT_EQ(files.Count(""), 2);
}

TEST_F(SQLiteDBDaoTest, SelectIdsInTheTextsOrder) {
    // The vector starts non-empty so the test shows that SelectIds replaces its contents, and that
    // an empty result clears it.
    std::vector<std::int32_t> ids{42};
    ASSERT_TRUE(db.FileDao()->SelectIds("order by path desc", ids));
    EXPECT_EQ(ids, (std::vector<std::int32_t>{4, 5, 3}));
    ASSERT_TRUE(db.FileDao()->SelectIds("where id > 100", ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(db.FileDao()->SelectIds("where nonsense", ids));
}

TEST_F(SQLiteDBDaoTest, LastInsertRowId) {
    db.GetConnection()->Execute("insert into upload_file (project_id, path) values (1, '/d')");
    // The highest existing id is 5, so SQLite gives the new row 6.
    EXPECT_EQ(db.FileDao()->LastInsertRowId(), 6);
}

} // namespace
