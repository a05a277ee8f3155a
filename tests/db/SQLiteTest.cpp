/*
 * Tests the SQLite connection wrapper with its queries, results, exceptions, transactions and date
 * conversion. A fixture opens a writable file with one table t and can record the statements
 * SQLite actually runs. The tests pin the exact exception texts and codes for failures at open,
 * prepare, step, scalar, query and transaction time. They also cover how text, large integers,
 * paths and dates cross into SQLite, and how nested transactions collapse to one BEGIN and one
 * END. Other tests check the change stamp across connections and statements that outlive their
 * connection.
 */
#include "db/SQLite.h"

#include "db/SQLiteDateTime.h"
#include "db/SQLiteException.h"
#include "db/SQLiteTransaction.h"
#include "tests/support/LocaleGuard.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using DB::SQLite;
using DB::SQLiteException;

class SQLiteTest : public ::testing::Test {
protected:
    SQLiteTest() : path(dir.File("wrapper.db")), db(path, SQLite::ReadWrite) {
        // v is NOT NULL and id is the rowid; the constraint errors and the rowid checks below rely
        // on both.
        db.ExecuteUtf8("create table t (id integer primary key, v text not null, n integer);");
    }

    // The name under which SQLite reports the file in its messages.
    std::string ReportedName() const { return fs::canonical(path).string(); }

    // Records each statement SQLite starts on this handle while work runs. The trace callback
    // receives the statement text as its fourth argument. The hook is removed before returning,
    // because SQLite holds a pointer to the local vector.
    std::vector<std::string> TraceStatements(const std::function<void()>& work) {
        std::vector<std::string> seen;
        sqlite3_trace_v2(
            db.Handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* context, void*, void* sql) {
                static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(sql));
                return 0;
            },
            &seen);
        work();
        sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr);
        return seen;
    }

    bool InTransaction() const { return !sqlite3_get_autocommit(db.Handle()); }
    int Rows() { return db.ExecuteScalar("select count(*) from t"); }

    TestSupport::TempDir dir;
    std::string path;
    SQLite db;
};

TEST_F(SQLiteTest, InvalidModeRaisesWithoutOpening) {
    const std::string missing = dir.File("never.db");
    try {
        // Mode 2 is rejected before SQLite is asked to open anything, so no file appears and the
        // code is 0 rather than an SQLite result code.
        SQLite(missing, 2);
        FAIL() << "no exception";
    } catch (const SQLiteException& e) {
        EXPECT_EQ(std::string(e.what()), "DB error: invalid DB mode when accessing \"" + missing + "\"");
        EXPECT_EQ(e.GetErrorCode(), 0);
    }
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(SQLiteTest, ErrorTexts) {
    // Messages about an open connection quote the file's canonical name followed by " - ".
    const std::string d = "\"" + ReportedName() + "\" - ";
    const std::string missing = dir.File("missing.db");
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string message;
        int errorCode;
    };
    // The message shape depends on the path taken. A failing single text is named as both sql and
    // sql2, a prepared query only as sql, and a multi-statement text only as sql2. A prepare
    // failure names neither. Each message ends with SQLite's own message and its result code after
    // a comma, and GetErrorCode returns the same code; 101 is SQLite's done code, seen when a
    // scalar finds no row.
    const std::vector<Case> cases = {
        {"open read-only missing file", [&] { SQLite(missing, SQLite::ReadOnly); },
         "DB error: Unable to open database file \"" + missing + "\" - unable to open database file,14", 14},
        {"syntax error at prepare", [&] { db.Execute("selec 1"); },
         "DB error: " + d + "SQL command failed - near \"selec\": syntax error,1", 1},
        {"failing step of a text", [&] { db.Execute("insert into t (v) values (NULL)"); },
         "DB error: " + d +
             "SQL command failed (sql=insert into t (v) values (NULL)) (sql2=insert into t (v) values (NULL))"
             " - NOT NULL constraint failed: t.v,19",
         19},
        {"failing step of a query",
         [&] {
             // After Reset the statement is bound and run again; the repeated id 1 makes the
             // second run fail on the primary key.
             auto query = db.GetQuery("insert into t (id, v) values (?, ?)");
             query->Bind(std::int32_t{1});
             query->Bind(std::string("a"));
             db.Execute(*query);
             query->Reset();
             query->Bind(std::int32_t{1});
             query->Bind(std::string("b"));
             db.Execute(*query);
         },
         "DB error: " + d +
             "SQL command failed (sql=insert into t (id, v) values (?, ?)) - UNIQUE constraint "
             "failed: t.id,19",
         19},
        {"several statements", [&] { db.ExecuteUtf8("select 1; selec 2;"); },
         "DB error: " + d + "SQL command failed (sql2=select 1; selec 2;) - near \"selec\": syntax error,1",
         1},
        {"scalar without a row", [&] { db.ExecuteScalar("select n from t where 0"); },
         "DB error: " + d +
             "execute scalar sql \"select n from t where 0\" failed - no more rows available,101",
         101},
        {"query failing at the step", [&] { db.ExecuteQuery("select abs(-9223372036854775807 - 1)"); },
         "DB error: " + d +
             "execute query sql \"select abs(-9223372036854775807 - 1)\" failed - integer "
             "overflow,1",
         1},
        {"begin inside a transaction begun by hand",
         [&] {
             // A BEGIN sent by hand does not count in the wrapper's depth, so BeginTransaction
             // sends its own and SQLite refuses. The catch rolls back the hand-made transaction so
             // the loop's no-transaction check still holds.
             db.ExecuteUtf8("BEGIN;");
             try {
                 db.BeginTransaction();
             } catch (...) {
                 db.ExecuteUtf8("ROLLBACK;");
                 throw;
             }
         },
         "DB error: " + d + "begin transaction failed - cannot start a transaction within a transaction,1",
         1},
        {"end after a commit by hand",
         [&] {
             // The hand-made COMMIT ends SQLite's transaction while the wrapper still counts one,
             // so its END fails.
             db.BeginTransaction();
             db.ExecuteUtf8("COMMIT;");
             db.EndTransaction();
         },
         "DB error: " + d + "end transaction failed - cannot commit - no transaction is active,1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            ADD_FAILURE() << "no exception";
        } catch (const SQLiteException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.GetErrorCode(), c.errorCode);
        }
        // This is checked after every case, including those that fail in the middle of a
        // transaction.
        EXPECT_FALSE(InTransaction());
    }
}

TEST_F(SQLiteTest, SetMessageReplacesTheText) {
    SQLiteException e("first");
    e.SetMessage("second");
    // what() puts "DB error: " before the latest message only, not before the replaced one.
    EXPECT_EQ(std::string(e.what()), "DB error: second");
}

TEST_F(SQLiteTest, ScalarAndQueryResults) {
    db.Execute("insert into t (v, n) values ('a', 7)");
    // t starts empty, so the first rowid is 1.
    EXPECT_EQ(db.ExecuteScalar("select last_insert_rowid()"), 1);
    db.Execute("insert into t (v, n) values ('b', 8)");
    EXPECT_EQ(db.ExecuteScalar("select last_insert_rowid()"), 2);

    // A query with no rows gives nullptr rather than an empty cursor, so the pointer must be
    // tested before reading.
    EXPECT_EQ(db.ExecuteQuery("select * from t where n = 99"), nullptr);

    const auto result = db.ExecuteQuery("select v, n from t order by id");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetText(0), "a"); // already on the first row
    EXPECT_EQ(result->GetInt(1), 7);
    ASSERT_TRUE(result->Next());
    EXPECT_EQ(result->GetText(0), "b");
    // Next returns false once the last row has been read.
    EXPECT_FALSE(result->Next());
}

// The second row raises SQLite's integer overflow: the cursor reports it instead of ending quietly.
TEST_F(SQLiteTest, FailedStepOfAResultThrows) {
    db.Execute("insert into t (v, n) values ('a', 1), ('b', 2), ('c', 3)");
    const auto result = db.ExecuteQuery(
        "select v, case when n = 2 then abs(-9223372036854775807 - 1) else n end from t order by id");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetText(0), "a");
    EXPECT_THROW(result->Next(), DB::SQLiteException);
}

TEST_F(SQLiteTest, FilterClauseAndIdAreAppliedToQueries) {
    db.Execute("insert into t (v, n) values ('a', 1), ('b', 2), ('c', 3)");
    DB::SQLiteFilter filter;
    // The clause is appended to the statement text and the filter's id is bound to its
    // placeholder, so only the row with n = 2 matches.
    filter.clause = " where n = ?";
    filter.hasId = true;
    filter.id = 2;
    const auto result = db.ExecuteQuery("select v from t", filter);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetText(0), "b");

    auto update = db.GetQuery("update t set v = 'x'", filter);
    EXPECT_EQ(update->GetSql(), "update t set v = 'x' where n = ?");
    db.Execute(*update);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t where v = 'x'"), 1);
}

TEST_F(SQLiteTest, CachedQueryKeepsItsTextAndTakesTheNewFilterId) {
    db.Execute("insert into t (v, n) values ('a', 1), ('b', 2)");
    DB::SQLiteFilter filter;
    filter.clause = " where n = ?";
    filter.hasId = true;
    filter.id = 1;
    // With 5 as the third argument the statement is kept. The second call with 5 returns the same
    // object, ignores its new text and binds the new id, so rows 1 and 2 both end up as 'x'.
    DB::SQLiteQuery& first = db.GetQuery("update t set v = 'x'", filter, 5);
    db.Execute(first);

    filter.id = 2;
    DB::SQLiteQuery& again = db.GetQuery("update t set v = 'ignored'", filter, 5);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.GetSql(), "update t set v = 'x' where n = ?");
    db.Execute(again);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t where v = 'x'"), 2);
}

TEST_F(SQLiteTest, EmptyTextNullAndMissingColumns) {
    auto insert = db.GetQuery("insert into t (v, n) values (?, NULL)");
    // An empty std::string binds as empty text, not NULL, as the typeof check confirms.
    insert->Bind(std::string());
    db.Execute(*insert);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from t where typeof(v) = 'text' and v = ''"), 1);

    const auto result = db.ExecuteQuery("select v, n, NULL from t");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetText(0), "");
    // NULL reads as 0 through GetInt, as an empty string through GetText and as the zero date
    // through GetDateTime.
    EXPECT_EQ(result->GetInt(1), 0);
    EXPECT_EQ(result->GetText(1), "");
    EXPECT_EQ(result->GetDateTime(2).Value(), 0.0);
    // A column the row does not have reads like NULL.
    EXPECT_EQ(result->ColumnCount(), 3);
    EXPECT_EQ(result->GetInt64(3), 0);
    EXPECT_EQ(result->GetText(-1), "");
}

TEST_F(SQLiteTest, LargeIntegersAndNonAsciiTextRoundTrip) {
    // The text mixes both kinds of quote with non-ASCII bytes; binding must pass the quotes
    // through without escaping.
    const std::string text = "Ærøskøbing \"line\" 'ø' \xE2\x82\xAC";
    auto insert = db.GetQuery("insert into t (v, n) values (?, ?)");
    insert->Bind(text);
    // 6,000,000,000 does not fit in 32 bits, so it goes through the 64-bit Bind and is read back
    // with GetInt64.
    insert->Bind(std::int64_t{6'000'000'000});
    db.Execute(*insert);
    const auto result = db.ExecuteQuery("select v, n, length(v) from t");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetText(0), text);
    EXPECT_EQ(result->GetInt64(1), 6'000'000'000);
    EXPECT_EQ(result->GetInt(2), 23); // characters, so SQLite was handed UTF-8
}

TEST_F(SQLiteTest, NonAsciiPathOpensThatFile) {
    // The name holds non-ASCII letters, a space and a quote; u8path checks that the file exists
    // under exactly that UTF-8 name.
    const std::string other = dir.File("Prüfung ø 'x'.db");
    {
        SQLite created(other, SQLite::ReadWrite);
        created.Execute("create table marker (x integer)");
    }
    EXPECT_TRUE(fs::exists(fs::u8path(other)));
    SQLite reopened(other, SQLite::ReadOnly);
    EXPECT_TRUE(reopened.IsReadOnly());
    EXPECT_EQ(reopened.ExecuteScalar("select count(*) from sqlite_master where name = 'marker'"), 1);
}

TEST_F(SQLiteTest, RelativeFileColonNameIsAFileNotAUri) {
    const fs::path previous = fs::current_path();
    // The working directory is switched so that the relative name lands in the temporary folder,
    // and it is restored before the check.
    fs::current_path(dir.Path());
    {
        // SQLite would treat a name starting with "file:" as a URI if URI names were enabled; here
        // it must create a file literally called file:odd.db.
        SQLite named("file:odd.db", SQLite::ReadWrite);
        named.Execute("create table x (y integer)");
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(dir.Path() / "file:odd.db"));
}

TEST_F(SQLiteTest, NestedTransactionsSendOneBeginAndOneEnd) {
    // Only the outermost Begin and End reach SQLite. The inner pair only moves the depth counter,
    // and an End at depth 0 sends nothing.
    const auto sent = TraceStatements([&] {
        db.BeginTransaction();
        db.BeginTransaction();
        EXPECT_EQ(db.GetTransactionDepth(), 2);
        db.Execute("insert into t (v) values ('a')");
        db.EndTransaction();
        EXPECT_TRUE(InTransaction());
        db.EndTransaction();
        EXPECT_FALSE(InTransaction());
        db.EndTransaction(); // one too many: nothing
    });
    const std::vector<std::string> expected = {"BEGIN TRANSACTION;", "insert into t (v) values ('a')",
                                               "END TRANSACTION;"};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(db.GetTransactionDepth(), 0);
}

TEST_F(SQLiteTest, TransactionRollsBackUnlessCommitted) {
    {
        // Leaving the scope without Commit rolls the insert back.
        DB::SQLiteTransaction transaction(db);
        db.Execute("insert into t (v) values ('lost')");
    }
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Rows(), 0);
    {
        DB::SQLiteTransaction transaction(db);
        db.Execute("insert into t (v) values ('kept')");
        transaction.Commit();
    }
    EXPECT_EQ(Rows(), 1);
}

TEST_F(SQLiteTest, FailedStatementLeavesNoTransactionForTheNextOne) {
    try {
        // The NULL insert throws before Commit, so the transaction's destructor rolls back during
        // unwinding, undoing 'first' as well.
        DB::SQLiteTransaction transaction(db);
        db.Execute("insert into t (v) values ('first')");
        db.Execute("insert into t (v) values (NULL)");
        transaction.Commit();
    } catch (const SQLiteException&) {
    }
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(db.GetTransactionDepth(), 0);
    db.Execute("insert into t (v) values ('next')");
    EXPECT_EQ(Rows(), 1);
}

TEST_F(SQLiteTest, InnerRollbackRollsBackTheOuterTransaction) {
    DB::SQLiteTransaction outer(db);
    db.Execute("insert into t (v) values ('outer')");
    {
        // The inner scope ends without Commit. The real transaction stays open, but the outer
        // Commit then throws and neither insert remains.
        DB::SQLiteTransaction inner(db);
        db.Execute("insert into t (v) values ('inner')");
    }
    EXPECT_TRUE(InTransaction()); // the outer transaction decides
    EXPECT_THROW(outer.Commit(), SQLiteException);
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Rows(), 0);
}

// In both journal modes: commits of this connection and of another one change the stamp, reads do not, and
// a connection's stamps are its own.
TEST_F(SQLiteTest, ChangeStampFollowsCommitsOfEveryConnection) {
    EXPECT_FALSE(db.ReadChangeStamp()); // outside a transaction it could change under the reader
    // Each read opens and commits its own transaction, since a stamp is only returned inside one.
    const auto read = [](SQLite& connection) {
        DB::SQLiteTransaction transaction(connection);
        auto stamp = connection.ReadChangeStamp();
        transaction.Commit();
        return stamp;
    };
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        // The same checks run with SQLite's rollback journal and with the write-ahead log.
        db.ExecuteScalar(std::string("pragma journal_mode = ") + mode);
        const auto before = read(db);
        ASSERT_TRUE(before);
        db.ExecuteScalar("select count(*) from t");
        EXPECT_EQ(read(db), before);
        db.Execute("insert into t (v) values ('mine')");
        const auto afterMine = read(db);
        EXPECT_NE(afterMine, before);
        {
            // The other connection is closed before db reads again, so its commit is finished by
            // then.
            SQLite other(path, SQLite::ReadWrite);
            EXPECT_NE(read(other), afterMine);
            other.Execute("insert into t (v) values ('theirs')");
        }
        const auto afterTheirs = read(db);
        ASSERT_TRUE(afterTheirs);
        EXPECT_NE(afterTheirs, afterMine);
    }
}

// Statements that outlive their connection keep it, and its read lock on the file, until the last of them
// goes; then the file is free. (The sanitizer build also shows that nothing is used after it was freed.)
TEST_F(SQLiteTest, QueryThatOutlivesItsConnectionDoesNoHarm) {
    db.Execute("insert into t (v) values ('a'), ('b')");
    // Opens a separate raw connection and tries to take an exclusive lock. This succeeds only when
    // no other connection holds a lock on the file.
    const auto canLockExclusively = [&] {
        sqlite3* other = nullptr;
        const bool opened =
            sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        const bool locked =
            opened && sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close_v2(other);
        return locked;
    };
    ASSERT_TRUE(canLockExclusively());
    auto connection = std::make_unique<SQLite>(path, SQLite::ReadOnly);
    auto query = connection->GetQuery("select * from t");
    // The result is already on its first row, so it holds a read on the file.
    auto result = connection->ExecuteQuery("select v from t order by id");
    ASSERT_TRUE(result);
    // The wrapper object is destroyed while two statements remain. They are released one at a time
    // below, and only the last release lets the file go.
    connection.reset();

    EXPECT_FALSE(canLockExclusively()) << "the result still reads the file";
    query.reset();
    EXPECT_FALSE(canLockExclusively());
    result.reset();
    EXPECT_TRUE(canLockExclusively()) << "the last statement closed the connection";
}

// Dates are stored as fixed text whatever the locale, and read back to the millisecond.
TEST_F(SQLiteTest, DateTimesRoundTripAsFixedTextUnderACommaLocale) {
    // The locale uses a decimal comma, which must not reach the stored fractional seconds.
    TestSupport::CommaLocale comma;
    struct Case {
        TDateTime value;
        const char* text;
    };
    const Case cases[] = {
        {TDateTime::Encode(2024, 2, 29, 13, 5, 9, 7), "2024-02-29 13:05:09.007"},
        {TDateTime(), "1899-12-30 00:00:00.000"},
        {TDateTime::Encode(1000, 1, 1), "1000-01-01 00:00:00.000"},
        {TDateTime::Encode(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
        {TDateTime::Encode(1850, 6, 1, 12, 30, 0, 500), "1850-06-01 12:30:00.500"},
    };
    // The 1850 case lies before the default value's date, and the 9999 case's 999 milliseconds
    // must survive without rounding into the next day.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        db.Execute("delete from t");
        auto insert = db.GetQuery("insert into t (v) values (?)");
        insert->Bind(c.value);
        db.Execute(*insert);
        const auto result = db.ExecuteQuery("select v from t");
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetText(0), c.text);
        // Decoded fields are compared so that the millisecond part is checked field by field.
        EXPECT_EQ(result->GetDateTime(0).Decode(), c.value.Decode());
    }
}

TEST(SQLiteDateTimeTest, StoredTextsThatAreNotFullDateTimes) {
    struct Case {
        const char* text;
        bool throws;
    };
    // A text that is not a complete date and time with milliseconds reads as the zero date. A
    // complete text naming an impossible month, hour or day throws.
    const Case zeroOrThrow[] = {
        {"2024-02-29", false},
        {"", false},
        {"yesterday", false},
        {"2024-02-29 13:05:09", false},
        {"2024-13-01 00:00:00.000", true},
        {"2024-02-29 24:00:00.000", true},
        {"2023-02-29 00:00:00.000", true},
    };
    for (const Case& c : zeroOrThrow) {
        SCOPED_TRACE(c.text);
        if (c.throws)
            EXPECT_THROW(DB::ParseDateTimeText(c.text), App::Exception);
        else
            EXPECT_EQ(DB::ParseDateTimeText(c.text).Value(), 0.0);
    }
}

} // namespace
