#pragma once

#include <string>
#include <string_view>

// Tests that the survey header writers use to describe a coordinate reference system.
namespace Domain::EPSG {

// The dataset's geographic 2D and 3D coordinate reference systems of WGS 84 and its realisations.
bool IsWGS84Geographic2D(int code);
bool IsWGS84Geographic3D(int code);
bool IsWGS84Code(int code);

// True for a WGS 84 code, or a name that is, upper-cased, one of "WGS84", "WGS 84", "WGS-84", "WGS_84",
// "WGS/84" and "WGS\84", alone or followed by " (" + a digit + ")". So "WGS 84 (G1762)" and "World Geodetic
// System 1984" are not WGS 84 by name.
bool IsWGS84(int code, std::string_view name);

// The zone designation of a UTM projection name such as "UTM zone 31N" ("31N"): the name from its tenth
// character on when it contains "UTM ZONE" in any case; otherwise empty. The name is expected to begin with
// "UTM zone ", as the dataset's UTM conversions do; for any other name that contains "UTM ZONE" the result is
// whatever follows its ninth character.
std::string UtmZoneText(std::string_view name);

// Whether the code lies in the dataset's own ranges: not 0, and below 33000 (negative codes included) or
// strictly between 60000000 and 70000000.
bool IsEpsgCode(int code);

} // namespace Domain::EPSG
