#pragma once

#include <cstdint>
#include <string>

namespace DB {

// An optional clause appended to a statement's text, and an optional id bound after the statement's own
// parameters. Copied by value into every query.
struct SQLiteFilter {
    bool hasId = false;
    std::int32_t id = 0;
    bool useClause = true;
    std::string clause;

    std::string GetClause() const { return clause; }

    // A filter that adds nothing to the statement.
    static SQLiteFilter None() {
        SQLiteFilter filter;
        filter.useClause = false;
        return filter;
    }
};

} // namespace DB
