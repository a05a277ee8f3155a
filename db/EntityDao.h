#pragma once

#include "db/SQLiteDBDao.h"
#include "db/SQLiteException.h"

#include <string>
#include <vector>

namespace DB {

// Whole-row operations on one table for a row record T whose first field is the int32 `id`. A subclass
// supplies the statement texts and the mapping between T's fields and the columns. The insert and update
// statements are prepared once per connection. Not thread-safe.
template <class T> class EntityDao : public SQLiteDBDao {
public:
    using SQLiteDBDao::SQLiteDBDao;

    // The first row the where text selects; entity stays as it was when there is none or reading fails.
    bool SelectOne(T& entity, const std::string& where) {
        try {
            const auto result = connection->ExecuteQuery("select * from " + table + " " + where);
            if (!result)
                return false;
            T row;
            ReadEntity(*result, row);
            entity = std::move(row);
            return true;
        } catch (const App::Exception& error) {
            return Failed(error);
        }
    }

    // The same for a where text that a caller uses again and again: its statement is prepared once per
    // connection. Not for texts that name single rows or positions, which would each stay prepared.
    bool SelectOnePrepared(T& entity, const std::string& where) {
        try {
            SQLiteQuery& query = connection->GetCachedQuery("select * from " + table + " " + where);
            return SelectOneWith(query, entity);
        } catch (const App::Exception& error) {
            return Failed(error);
        }
    }

    // False when no row matched or reading failed; the rows read before a failure stay in rows.
    bool SelectAll(std::vector<T>& rows, const std::string& where) {
        rows.clear();
        try {
            const auto result = connection->ExecuteQuery("select * from " + table + " " + where);
            if (!result)
                return false;
            do {
                T row;
                ReadEntity(*result, row);
                rows.push_back(std::move(row));
            } while (result->Next());
            return true;
        } catch (const App::Exception& error) {
            return Failed(error);
        }
    }

    // With setId, entity.id becomes the new row's id.
    bool Insert(T& entity, bool setId) {
        const std::string sql = GetInsertSql();
        if (sql.empty())
            return false;
        try {
            SQLiteQuery& query = connection->GetCachedQuery(sql);
            BindEntity(query, entity, false);
            connection->Execute(query);
            if (setId)
                entity.id = LastInsertRowId();
            return true;
        } catch (const SQLiteException& error) {
            return Failed(error);
        }
    }

    // The row whose id is entity.id; true also when no row has it.
    bool Update(const T& entity) {
        const std::string sql = GetUpdateSql();
        if (sql.empty())
            return false;
        try {
            SQLiteQuery& query = connection->GetCachedQuery(sql);
            BindEntity(query, entity, true);
            connection->Execute(query);
            return true;
        } catch (const SQLiteException& error) {
            return Failed(error);
        }
    }

protected:
    // The first row of a cached query that the caller has bound; throws on failure.
    bool SelectOneWith(SQLiteQuery& query, T& entity) {
        T row;
        if (!connection->QueryFirstRow(query, [&](const SQLiteResult& result) { ReadEntity(result, row); }))
            return false;
        entity = std::move(row);
        return true;
    }

    // One "?" per field, the id last.
    virtual std::string GetUpdateSql() const = 0;
    // One "?" per field except the id, which SQLite assigns.
    virtual std::string GetInsertSql() const = 0;
    // The fields in the statement's parameter order, then the id when idLast.
    virtual void BindEntity(SQLiteQuery& query, const T& entity, bool idLast) const = 0;
    // Column by column from the result's current row.
    virtual void ReadEntity(const SQLiteResult& result, T& entity) const = 0;
};

} // namespace DB
