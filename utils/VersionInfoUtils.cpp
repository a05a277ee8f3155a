/*
 * Returns the program's name, version and maker as fixed texts, and shortens a dotted version to
 * its major number and a zero-padded minor number.
 */
#include "utils/VersionInfoUtils.h"

#include "utils/StringUtils.h"

#include <vector>

namespace Utils {

std::string GetProductName() {
    return "Korvane";
}

std::string GetProductVersion() {
    return "1.11";
}

std::string GetProductNameAndVersion() {
    return GetProductName() + " " + GetProductVersion();
}

std::string GetMakerName() {
    return "Brell";
}

std::string FormatVersion(std::string_view version) {
    const std::vector<std::string> parts = SplitString(version, '.', true);
    const int major = ToInt(parts[0], 0);
    const int minor = parts.size() >= 2 ? ToInt(parts[1], 0) : 0;
    const std::string minorText = std::to_string(minor);
    // Only minors from 0 to 9 get a leading zero: "1.5" gives minor 5 and "1.05", while 11 stays
    // "1.11".
    return std::to_string(major) + "." + (minor >= 0 && minor < 10 ? "0" : "") + minorText;
}

} // namespace Utils
