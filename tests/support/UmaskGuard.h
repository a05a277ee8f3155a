#pragma once

#include "tests/support/Shell.h"

#include <sys/stat.h>

#include <string>

namespace TestSupport {

// Sets the process's umask while it lives and puts the old one back.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : saved(::umask(mask)) {}
    ~UmaskGuard() { ::umask(saved); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t saved;
};

// The permission bits of a path as the stat tool prints them ("600", "755"), links not followed; the tool's
// error text when it fails.
inline std::string StatMode(const std::string& path) {
    const CommandResult result = RunCommand("stat -c %a " + ShellQuote(path));
    std::string text = result.output;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace TestSupport
