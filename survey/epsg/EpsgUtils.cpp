#include "survey/epsg/EpsgUtils.h"

#include "utils/StringUtils.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Domain::EPSG {

namespace {

constexpr std::array<int, 8> WGS84Geographic2D = {4326, 8888, 9053, 9054, 9055, 9056, 9057, 9755};
constexpr std::array<int, 8> WGS84Geographic3D = {4979, 7657, 7659, 7661, 7663, 7665, 7816, 9754};

constexpr std::array<std::string_view, 6> WGS84Spellings = {"WGS84",  "WGS 84", "WGS-84",
                                                            "WGS_84", "WGS/84", "WGS\\84"};

bool Contains(const auto& codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// " (" + one digit + ")", or nothing.
bool IsRealisationSuffix(std::string_view suffix) {
    return suffix.empty() || (suffix.size() == 4 && suffix.substr(0, 2) == " (" &&
                              std::isdigit(static_cast<unsigned char>(suffix[2])) && suffix[3] == ')');
}

} // namespace

bool IsWGS84Geographic2D(int code) {
    return Contains(WGS84Geographic2D, code);
}

bool IsWGS84Geographic3D(int code) {
    return Contains(WGS84Geographic3D, code);
}

bool IsWGS84Code(int code) {
    return IsWGS84Geographic2D(code) || IsWGS84Geographic3D(code);
}

bool IsWGS84(int code, std::string_view name) {
    if (IsWGS84Code(code))
        return true;
    const std::string upper = Utils::UpperCaseAscii(name);
    const std::string_view text = upper;
    return std::any_of(WGS84Spellings.begin(), WGS84Spellings.end(), [text](std::string_view spelling) {
        return text.starts_with(spelling) && IsRealisationSuffix(text.substr(spelling.size()));
    });
}

std::string UtmZoneText(std::string_view name) {
    constexpr size_t ZoneStart = 9; // after "UTM zone "
    if (Utils::UpperCaseAscii(name).find("UTM ZONE") == std::string::npos || name.size() <= ZoneStart)
        return {};
    return std::string(name.substr(ZoneStart));
}

bool IsEpsgCode(int code) {
    return code != 0 && (code < 33000 || (code > 60000000 && code < 70000000));
}

} // namespace Domain::EPSG
