#include "survey/UkooaGeodeticsStrings.h"

#include "app/AppDefinitions.h"
#include "survey/DatumShift.h"
#include "survey/ParmStringsRot7.h"
#include "survey/UkooaDefinitions.h"
#include "survey/epsg/EpsgEntities.h"
#include "survey/epsg/EpsgUtils.h"
#include "survey/epsg/Projection.h"
#include "utils/AngularUtils.h"
#include "utils/FieldFormat.h"
#include "utils/MathUtils.h"
#include "utils/StringUtils.h"

#include <numbers>

namespace Domain {

namespace {

constexpr int NameWidth = 12;

struct Dms {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    int sign = 1;
};

Dms ToDms(double degrees, int secondDecimals) {
    Dms v;
    Utils::DegreesToDms(degrees, v.degrees, v.minutes, v.seconds, &v.sign);
    Utils::NormaliseDms(v.degrees, v.minutes, v.seconds, secondDecimals);
    return v;
}

// "%3d%2d%6.3f%c" (blank-filled) or "%03d%02d%06.3f%c" (zero-filled) of a latitude (axis 0) or longitude (1).
std::string LatLonText(double radians, int axis, bool zeroFilled) {
    const Dms v = ToDms(radians * App::DegreesPerRadian, 3);
    const char letter = Utils::HemisphereLetter(v.sign, axis);
    if (zeroFilled)
        return Utils::FormatIntZero(v.degrees, 3) + Utils::FormatIntZero(v.minutes, 2) +
               Utils::FormatFixedZero(v.seconds, 6, 3) + letter;
    return Utils::FormatInt(v.degrees, 3) + Utils::FormatInt(v.minutes, 2) +
           Utils::FormatFixed(v.seconds, 6, 3) + letter;
}

// "%3d%2d%7.4f" or "%03d%02d%7.4f" of an angle in degrees.
std::string AngleText(double degrees, bool zeroFilled) {
    const Dms v = ToDms(degrees, 4);
    if (zeroFilled)
        return Utils::FormatIntZero(v.degrees, 3) + Utils::FormatIntZero(v.minutes, 2) +
               Utils::FormatFixed(v.seconds, 7, 4);
    return Utils::FormatInt(v.degrees, 3) + Utils::FormatInt(v.minutes, 2) +
           Utils::FormatFixed(v.seconds, 7, 4);
}

std::string LeftAligned(std::string_view text, int width) {
    return Utils::PadString(text, width, false);
}

std::string RightAligned(std::string_view text, int width) {
    return Utils::PadString(text, width, true);
}

std::string ProjectionName(const UkooaGeodeticData& data) {
    return data.projectedCrs && data.projectedCrs->conversion ? data.projectedCrs->conversion->Name()
                                                              : std::string("projection");
}

struct DatumTexts {
    std::string name;
    std::string ellipsoidName;
    std::string datumText = UkooaGeodeticsStrings::NotAvailable;
    std::string ellipsoidText = UkooaGeodeticsStrings::NotAvailable;
};

DatumTexts MakeDatum(const EPSG::Crs* crs, std::string_view role, std::vector<std::string>& problems) {
    DatumTexts texts;
    texts.name = Utils::TruncateString(EPSG::Entity::GetName(crs), NameWidth, false);
    const EPSG::GeodeticDatum* datum = crs ? crs->Datum() : nullptr;
    EPSG::Ellipsoid* ellipsoid = datum ? datum->ellipsoid : nullptr;
    texts.ellipsoidName = Utils::TruncateString(EPSG::Entity::GetName(ellipsoid), NameWidth, false);
    if (!crs) {
        problems.push_back("No " + std::string(role));
        return texts;
    }
    if (!ellipsoid) {
        problems.push_back(crs->Name() + ": no ellipsoid");
        return texts;
    }
    if (!ellipsoid->Derive()) {
        problems.push_back(ellipsoid->Name() + ": the ellipsoid's axes cannot be worked out");
        return texts;
    }
    const std::string numbers = Utils::FormatFixed(ellipsoid->a, 12, 3) +
                                Utils::FormatFixed(ellipsoid->workingInverseFlattening, 12, 7);
    texts.datumText =
        LeftAligned(texts.name, NameWidth) + LeftAligned(texts.ellipsoidName, NameWidth) + numbers;
    texts.ellipsoidText = LeftAligned(texts.ellipsoidName, NameWidth) + numbers;
    return texts;
}

HelmertParameters Difference(const HelmertParameters& a, const HelmertParameters& b) {
    return {a.dX - b.dX, a.dY - b.dY, a.dZ - b.dZ, a.rX - b.rX, a.rY - b.rY, a.rZ - b.rZ, a.scale - b.scale};
}

} // namespace

UkooaGeodeticsStrings::UkooaGeodeticsStrings(const UkooaGeodeticData& data) {
    MakeDatumTexts(data);
    verticalDatum = LeftAligned(data.verticalDatumName, 24) + LeftAligned(data.verticalDatumText, 24);
    MakeShifts(data);
    const int code = UkooaProjectionCode(data);
    MakeProjectionTexts(data, code);
    MakeUnitTexts(data);
}

void UkooaGeodeticsStrings::MakeDatumTexts(const UkooaGeodeticData& data) {
    const DatumTexts survey = MakeDatum(data.surveyDatum, "survey datum", problems);
    surveyDatumName = survey.name;
    surveyEllipsoidName = survey.ellipsoidName;
    surveyDatumText = survey.datumText;
    surveyEllipsoidText = survey.ellipsoidText;
    if (!data.plotDatum) {
        plotDatumText = surveyDatumText;
        return;
    }
    const DatumTexts plot = MakeDatum(data.plotDatum, "plot datum", problems);
    plotDatumName = plot.name;
    plotEllipsoidName = plot.ellipsoidName;
    plotDatumText = plot.datumText;
    plotEllipsoidText = plot.ellipsoidText;
}

void UkooaGeodeticsStrings::MakeShifts(const UkooaGeodeticData& data) {
    DatumShift survey = ShiftToWgs84(data.surveyDatum, data.surveyTransformation, problems);
    const ParmStringsRot7 surveyTexts(survey.available, survey.negate, survey.values);
    surveyToWgs84 = surveyTexts.standard;
    surveyToWgs84Wide = surveyTexts.wide;

    DatumShift plot = survey;
    if (data.plotDatum || !survey.available) {
        plot = ShiftToWgs84(data.plotDatum, data.plotTransformation, problems);
        const ParmStringsRot7 plotTexts(plot.available, plot.negate, plot.values);
        plotToWgs84 = plotTexts.standard;
        plotToWgs84Wide = plotTexts.wide;
    } else {
        plotToWgs84 = surveyToWgs84;
        plotToWgs84Wide = surveyToWgs84Wide;
    }

    const bool bothAvailable = survey.available && plot.available;
    HelmertParameters difference = Difference(survey.values, plot.values);
    const ParmStringsRot7 differenceTexts(bothAvailable, false, difference);
    surveyToPlot = differenceTexts.standard;
    surveyToPlotWide = differenceTexts.wide;
    transformationsIncomplete = !bothAvailable;
}

void UkooaGeodeticsStrings::MakeProjectionTexts(const UkooaGeodeticData& data, int code) {
    projectionType = Utils::FormatIntZero(code, 3) + " " + UkooaProjectionTypeName(code);
    projectionZone = NotAvailable;
    if (code == UkooaUtmNorth || code == UkooaUtmSouth) {
        const std::string zone = EPSG::UtmZoneText(ProjectionName(data));
        if (zone.empty())
            problems.push_back(ProjectionName(data) + ": no UTM zone in the name");
        else
            projectionZone = zone;
    }
    MakeStandardParallels(data, code);
    if (data.projection && code >= UkooaUtmNorth && code <= UkooaLambertTwoParallels) {
        centralMeridian = LatLonText(data.projection->GetOriginLongitude(), 1, false);
        centralMeridianZero = LatLonText(data.projection->GetOriginLongitude(), 1, true);
    }
    MakeGridOrigin(data, code);
    if (code != UkooaNewZealandMapGrid) {
        const EPSG::Projection* p = data.projection;
        double k = p ? p->GetParameter(8805) : 0.0;
        if (k == 0.0)
            k = p ? p->GetParameter(8815) : 0.0;
        scaleFactor = Utils::FormatFixed(k == 0.0 ? 1.0 : k, 12, 10);
    }
    if (code == UkooaSkewOrthomorphic)
        MakeSkewTexts(data);
}

void UkooaGeodeticsStrings::MakeStandardParallels(const UkooaGeodeticData& data, int code) {
    const EPSG::Projection* p = data.projection;
    if (!p)
        return;
    if (code == UkooaLambertOneParallel) {
        double latitude = 0.0;
        if (!Parameter(data, 8801, latitude)) {
            standardParallels = standardParallelsZero = NotAvailable;
            return;
        }
        standardParallels = LatLonText(latitude, 0, false);
        standardParallelsZero = LatLonText(latitude, 0, true);
        return;
    }
    if (!p->HasParameter(8823))
        return;
    const bool second = p->HasParameter(8824);
    for (const bool zero : {false, true}) {
        const std::string first = LatLonText(p->GetParameter(8823), 0, zero);
        const std::string other = second ? LatLonText(p->GetParameter(8824), 0, zero) : std::string();
        (zero ? standardParallelsZero : standardParallels) =
            RightAligned(first, 12) + RightAligned(other, 12);
    }
}

void UkooaGeodeticsStrings::MakeGridOrigin(const UkooaGeodeticData& data, int code) {
    gridOriginLatLon = gridOriginLatLonZero = gridOriginLatLonSpaced = NotAvailable;
    gridOriginEN = gridOriginENWide = NotAvailable;
    const EPSG::Projection* p = data.projection;
    if (!p)
        return;
    const double latitude = p->GetOriginLatitude();
    const double longitude = p->GetOriginLongitude();
    gridOriginLatLon =
        RightAligned(LatLonText(latitude, 0, false), 12) + RightAligned(LatLonText(longitude, 1, false), 12);
    gridOriginLatLonZero =
        RightAligned(LatLonText(latitude, 0, true), 12) + RightAligned(LatLonText(longitude, 1, true), 12);
    gridOriginLatLonSpaced = " " + RightAligned(LatLonText(latitude, 0, false), 12) + "  " +
                             RightAligned(LatLonText(longitude, 1, false), 12);

    double easting = 0.0;
    double northing = 0.0;
    if (code == UkooaSkewOrthomorphic && p->variant == 1) {
        if (!Parameter(data, 8806, easting) || !Parameter(data, 8807, northing))
            return;
    } else {
        double extra1 = 0.0;
        double extra2 = 0.0;
        if (p->Convert(latitude, longitude, easting, northing, extra1, extra2) == 0) {
            problems.push_back(ProjectionName(data) + ": the grid origin cannot be converted");
            return;
        }
    }
    if (data.convertToMetres) {
        easting *= data.gridUnitFactor;
        northing *= data.gridUnitFactor;
    }
    easting = Utils::RoundTo(easting, 2);
    northing = Utils::RoundTo(northing, 2);
    gridOriginEN = Utils::FormatFixed(easting, 11, 2) + "E" + Utils::FormatFixed(northing, 11, 2) + "N";
    gridOriginENWide = Utils::FormatFixed(easting, 12, 2) + "E " + Utils::FormatFixed(northing, 12, 2) + "N";
}

void UkooaGeodeticsStrings::MakeSkewTexts(const UkooaGeodeticData& data) {
    initialLineBearing = initialLineBearingZero = skewAngle = skewAngleZero = NotAvailable;
    double bearing = 0.0;
    if (Parameter(data, 8813, bearing)) {
        if (bearing < 0.0)
            bearing += 2.0 * std::numbers::pi;
        initialLineBearing = AngleText(bearing * App::DegreesPerRadian, false);
        initialLineBearingZero = AngleText(bearing * App::DegreesPerRadian, true);
    }
    double skew = 0.0;
    if (Parameter(data, 8814, skew)) {
        skewAngle = AngleText(360.0 - skew * App::DegreesPerRadian, false);
        skewAngleZero = AngleText(360.0 - skew * App::DegreesPerRadian, true);
    }
}

void UkooaGeodeticsStrings::MakeUnitTexts(const UkooaGeodeticData& data) {
    int number = 2;
    gridUnitName = "Non-Metric";
    double factor = data.gridUnitFactor;
    if (data.convertToMetres || data.gridUnitFactor == 1.0) {
        number = data.centimetres ? 2 : 1;
        gridUnitName = data.centimetres ? "Centimetres" : "Metres";
        factor = data.centimetres ? 0.01 : 1.0;
    }
    gridUnits =
        Utils::FormatInt(number, 1) + LeftAligned(gridUnitName, 24) + Utils::FormatFixed(factor, 15, 12);
    gridUnitFactor14 = Utils::FormatFixed(factor, 14, 8);
    gridUnitFactor15 = Utils::FormatFixed(factor, 15, 12);
    heightUnits = Utils::FormatInt(data.heightUnitFactor == 1.0 ? 1 : 2, 1) +
                  LeftAligned(data.heightUnitName, 24) + Utils::FormatFixed(data.heightUnitFactor, 15, 12);
}

bool UkooaGeodeticsStrings::Parameter(const UkooaGeodeticData& data, int code, double& value) {
    if (!data.projection || !data.projection->HasParameter(code)) {
        problems.push_back(ProjectionName(data) + ": " + EPSG::ParameterName(code) + " (" +
                           std::to_string(code) + ") is missing");
        return false;
    }
    value = data.projection->GetParameter(code);
    return true;
}

} // namespace Domain
