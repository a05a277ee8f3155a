#pragma once

#include <clocale>
#include <string>

namespace TestSupport {

// Switches the process locale to one whose decimal separator is a comma, as Qt does from the environment,
// and restores the previous one afterwards. A machine without such a locale fails the test that asked for
// it: the test would otherwise pass without testing anything.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    // False when the machine has no such locale (scripts/install-deps.sh generates de_DE.UTF-8).
    bool Active() const { return active; }

private:
    std::string previous;
    bool active = false;
};

} // namespace TestSupport
