#include "tests/support/Shell.h"

#include "tests/support/TempDir.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace TestSupport {

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> chunk{};
    size_t got = 0;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Shell(const std::string& dbPath, const std::string& sql) {
    // Through a script file rather than the command line, so that any sql survives unquoted.
    const std::string script = dbPath + ".sql";
    WriteFile(script, sql);
    const std::string output =
        RunCommand("sqlite3 -batch " + ShellQuote(dbPath) + " < " + ShellQuote(script)).output;
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
    return output;
}

} // namespace TestSupport
