#pragma once

#include <string>
#include <string_view>

// Who the program is, as fixed texts. The window caption, the versioned copy of the executable and the
// update check use these, not the version resource (which carries the same number).
namespace Utils {

std::string GetProductName();
// The short version text, "1.11".
std::string GetProductVersion();
// "Korvane 1.11".
std::string GetProductNameAndVersion();
// The maker's short name, "Brell", which also names the per-user folder.
std::string GetMakerName();
// Major, a dot and the minor number with at least two digits: "1.11.0.0" gives "1.11", "1.5" gives "1.05",
// "2" gives "2.00". Parts that are not numbers count as 0. Never fails.
std::string FormatVersion(std::string_view version);

} // namespace Utils
