#pragma once

#include <string>
#include <string_view>

namespace Utils {

// Sets errorText to what, " ", name, ": " and the system's text for errno as it stands on entry, and returns
// false. Takes only views, so that nothing allocates (and might change errno) before errno is read.
bool FailWithErrno(std::string& errorText, std::string_view what, std::string_view name);

} // namespace Utils
