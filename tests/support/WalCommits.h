#pragma once

#include <string>

namespace TestSupport {

// The transactions committed to a database file's write-ahead log ("<dbPath>-wal") since the log last began
// anew, read from the log's own format: its frames that carry the log's current salt, up to the first that
// does not, counting those that end a transaction. 0 when there is no log.
int CountWalCommits(const std::string& dbPath);

} // namespace TestSupport
