/*
 * Keys the cached ids on the file path, the where text and the connection's change stamp, so a
 * change in any of them marks the ids stale.
 */
#include "db/OrderedIdCache.h"

namespace DB {

bool OrderedIdCache::Refresh(SQLiteDBDao& dao, const std::string& where, bool load) {
    SQLite& connection = *dao.GetDb();
    const auto stamp = connection.ReadChangeStamp();
    // Without a stamp nothing can be trusted.
    if (!stamp) {
        Clear();
        return false;
    }
    std::string current = connection.GetPath();
    // NUL separators keep a different split between path and where text from forming the same key.
    current += '\0' + where + '\0' + *stamp;
    if (current == key)
        return true;
    if (!load)
        return false;
    Clear();
    if (!dao.SelectIds(where, ids)) {
        ids.clear();
        return false;
    }
    key = std::move(current);
    return true;
}

std::optional<std::int32_t> OrderedIdCache::IdAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= ids.size())
        return std::nullopt;
    return ids[static_cast<size_t>(index)];
}

void OrderedIdCache::Clear() {
    key.clear();
    ids.clear();
}

} // namespace DB
