#pragma once

#include <string>

// Commands run through /bin/sh, for checking the program's files with tools that are not its own.
namespace TestSupport {

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

CommandResult RunCommand(const std::string& command);

// `text` as one word for /bin/sh, whatever characters it holds.
std::string ShellQuote(const std::string& text);

// What the sqlite3 shell prints, errors included, for `sql` run on the database file: a database made or
// checked from outside the program, or changed under it as another process would.
std::string Shell(const std::string& dbPath, const std::string& sql);

} // namespace TestSupport
