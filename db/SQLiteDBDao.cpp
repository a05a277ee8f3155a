#include "db/SQLiteDBDao.h"

#include "db/SQLiteTransaction.h"
#include "utils/Exception.h"

namespace DB {

int SQLiteDBDao::LastInsertRowId() {
    return connection->ExecuteScalar("select last_insert_rowid()");
}

int SQLiteDBDao::Count(const std::string& where) {
    try {
        return connection->ExecuteScalar("select count(*) from " + table + " " + where);
    } catch (const App::Exception& error) {
        Failed(error);
        return 0;
    }
}

int SQLiteDBDao::CountPrepared(const std::string& where) {
    try {
        int count = 0;
        SQLiteQuery& query = connection->GetCachedQuery("select count(*) from " + table + " " + where);
        connection->QueryFirstRow(query, [&](const SQLiteResult& row) { count = row.GetInt(0); });
        return count;
    } catch (const App::Exception& error) {
        Failed(error);
        return 0;
    }
}

bool SQLiteDBDao::Exists(const std::string& where) {
    return Count(where) > 0;
}

bool SQLiteDBDao::Delete(const std::string& where) {
    try {
        SQLiteTransaction transaction(*connection);
        connection->Execute("delete from " + table + " " + where);
        transaction.Commit();
        return true;
    } catch (const App::Exception& error) {
        return Failed(error);
    }
}

bool SQLiteDBDao::SelectIds(const std::string& where, std::vector<std::int32_t>& ids) {
    ids.clear();
    try {
        const auto result = connection->ExecuteQuery("select id from " + table + " " + where);
        if (!result)
            return true;
        do
            ids.push_back(result->GetInt(0));
        while (result->Next());
        return true;
    } catch (const App::Exception& error) {
        return Failed(error);
    }
}

} // namespace DB
