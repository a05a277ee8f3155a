#pragma once

#include "db/SQLiteDBDao.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DB {

// The ids of the rows that one where text selects, in its order, kept for as long as the database file has
// not changed. It turns a row-by-position lookup deep into a long list from a scan of all the rows before it
// into a lookup by id. Not thread-safe.
class OrderedIdCache {
public:
    // Within a transaction on the DAO's connection: whether Ids() holds the current ids for where. When they
    // are stale and load is set, reads them afresh. Ids read on another connection are always stale.
    bool Refresh(SQLiteDBDao& dao, const std::string& where, bool load);
    const std::vector<std::int32_t>& Ids() const { return ids; }
    // The id at index when Refresh answered true; empty past the end.
    std::optional<std::int32_t> IdAt(int index) const;
    void Clear();

private:
    std::string key; // file path, where text and the file's change stamp
    std::vector<std::int32_t> ids;
};

} // namespace DB
