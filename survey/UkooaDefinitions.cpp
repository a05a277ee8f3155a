#include "survey/UkooaDefinitions.h"

#include "survey/UkooaGeodeticData.h"
#include "survey/epsg/EpsgEntities.h"
#include "survey/epsg/Projection.h"
#include "utils/StringUtils.h"

#include <array>
#include <string_view>

namespace Domain {

namespace {

constexpr std::array<std::string_view, 13> ProjectionTypeNames = {
    "UTM North",
    "UTM South",
    "TM North Oriented",
    "TM South Oriented",
    "Lambert conic 1 parallel",
    "Lambert conic 2 parallels",
    "Mercator",
    "Cassini-Soldner",
    "Skew Orthomorphic",
    "Stereographic",
    "New Zealand Map Grid",
    "Other",
    "American Polyconic",
};

const EPSG::CoordinateOperation* Conversion(const UkooaGeodeticData& data) {
    return data.projectedCrs && data.projection ? data.projectedCrs->conversion : nullptr;
}

int ProjectionCodeOfMethod(int method, const UkooaGeodeticData& data) {
    switch (method) {
    case 9801:
        return UkooaLambertOneParallel;
    case 9802:
        return UkooaLambertTwoParallels;
    case 9804:
    case 9805:
        return UkooaMercator;
    case 9806:
        return UkooaCassiniSoldner;
    case 9807:
        return TransverseMercatorCode(data);
    case 9808:
        return UkooaTmSouthOriented;
    case 9810:
    case 9829:
    case 9830:
        return UkooaStereographic;
    case 9811:
        return UkooaNewZealandMapGrid;
    case 9812:
    case 9815:
        return UkooaSkewOrthomorphic;
    case 9818:
        return UkooaAmericanPolyconic;
    default:
        return UkooaOtherProjection;
    }
}

} // namespace

std::string UkooaProjectionTypeName(int code) {
    if (code < 1 || code > static_cast<int>(ProjectionTypeNames.size()))
        return {};
    return std::string(ProjectionTypeNames[static_cast<size_t>(code - 1)]);
}

int UkooaProjectionCode(const UkooaGeodeticData& data) {
    const EPSG::CoordinateOperation* conversion = Conversion(data);
    if (!conversion || !conversion->method)
        return UkooaOtherProjection;
    return ProjectionCodeOfMethod(conversion->method->Code(), data);
}

int TransverseMercatorCode(const UkooaGeodeticData& data) {
    const EPSG::CoordinateOperation* conversion = Conversion(data);
    const std::string name =
        Utils::UpperCaseAscii(Utils::RemoveText(conversion ? conversion->Name() : std::string(), "."));
    if (name.find("UTM") == std::string::npos)
        return UkooaTmNorthOriented;
    const double falseNorthing = data.projection ? data.projection->GetParameter(8807) : 0.0;
    return falseNorthing > 0.0 ? UkooaUtmSouth : UkooaUtmNorth;
}

} // namespace Domain
