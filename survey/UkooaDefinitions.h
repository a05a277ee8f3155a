#pragma once

#include <string>

namespace Domain {

struct UkooaGeodeticData;

// UKOOA projection type codes.
enum UkooaProjectionType : int {
    UkooaUtmNorth = 1,
    UkooaUtmSouth = 2,
    UkooaTmNorthOriented = 3,
    UkooaTmSouthOriented = 4,
    UkooaLambertOneParallel = 5,
    UkooaLambertTwoParallels = 6,
    UkooaMercator = 7,
    UkooaCassiniSoldner = 8,
    UkooaSkewOrthomorphic = 9,
    UkooaStereographic = 10,
    UkooaNewZealandMapGrid = 11,
    UkooaOtherProjection = 12,
    UkooaAmericanPolyconic = 13,
};

// "UTM North", "Lambert conic 2 parallels", ...; empty for a code outside 1 to 13.
std::string UkooaProjectionTypeName(int code);

// The UKOOA projection type of the EPSG projection method of the data's projected CRS; 12 (Other) for any
// other method and for data without a projected CRS, its conversion or a projection.
int UkooaProjectionCode(const UkooaGeodeticData& data);

// Transverse Mercator (method 9807) by the projection's name: with "UTM" in it (upper-cased, dots removed) 2
// when the false northing is above 0, else 1; without, 3.
int TransverseMercatorCode(const UkooaGeodeticData& data);

} // namespace Domain
