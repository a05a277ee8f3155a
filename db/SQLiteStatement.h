#pragma once

#include <sqlite3.h>

#include <memory>

namespace DB {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// An owned prepared statement, finalized when it goes.
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

} // namespace DB
