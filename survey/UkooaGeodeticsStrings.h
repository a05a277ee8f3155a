#pragma once

#include "survey/UkooaGeodeticData.h"

#include <string>
#include <vector>

namespace Domain {

// The values of the geodetic header records, worked out once from the EPSG model and formatted, for each
// format's writer to place under its own record codes and captions. Angles print as degrees, minutes and
// seconds that never read 60; numbers never depend on the locale.
//
// A value that cannot be worked out (an ellipsoid without two usable values, a projection parameter that is
// missing, a grid origin the projection cannot convert, a shift whose parameters are incomplete or in units
// that cannot be converted) prints as "N/A" instead of a number, and `problems` says why, one text each; a
// writer should show them to the user. Missing values the record layouts expect are not problems: no plot
// datum, no second standard parallel, no scale factor (printed as 1), no shift to WGS 84 (the flag).
class UkooaGeodeticsStrings {
public:
    static constexpr const char* NotAvailable = "N/A";

    explicit UkooaGeodeticsStrings(const UkooaGeodeticData& data);

    std::string surveyDatumName;     // the survey datum's name, first 12 characters
    std::string surveyEllipsoidName; // its ellipsoid's name, first 12 characters
    std::string surveyDatumText;     // "%-12s%-12s%12.3f%12.7f": both names, semi-major axis, 1/f
    std::string surveyEllipsoidText; // "%-12s%12.3f%12.7f": ellipsoid name, semi-major axis, 1/f
    // The same for the plot datum. Without one, plotDatumText is surveyDatumText and the others are empty.
    std::string plotDatumName;
    std::string plotEllipsoidName;
    std::string plotDatumText;
    std::string plotEllipsoidText;
    std::string verticalDatum; // name and text, each padded to 24 characters
    // Datum shifts (see ParmStringsRot7): survey datum to WGS 84, plot datum to WGS 84, survey to plot.
    std::string surveyToWgs84;
    std::string surveyToWgs84Wide;
    std::string plotToWgs84;
    std::string plotToWgs84Wide;
    std::string surveyToPlot;
    std::string surveyToPlotWide;
    std::string projectionType;        // "%03d %s": UKOOA code and name
    std::string projectionZone;        // UTM zone ("31N") for the UTM codes, else "N/A"
    std::string standardParallels;     // blank-filled "%3d%2d%6.3f%c" forms
    std::string standardParallelsZero; // zero-filled "%03d%02d%06.3f%c" forms
    std::string centralMeridian;       // projection codes 1 to 6 only
    std::string centralMeridianZero;
    std::string gridOriginLatLon;       // "%12s%12s"
    std::string gridOriginLatLonZero;   // "%12s%12s", zero-filled
    std::string gridOriginLatLonSpaced; // " %12s  %12s"
    std::string gridOriginEN;           // "%11.2fE%11.2fN"
    std::string gridOriginENWide;       // "%12.2fE %12.2fN"
    std::string scaleFactor;            // "%12.10f"; empty for the New Zealand Map Grid
    std::string initialLineBearing;     // skew orthomorphic only: "%3d%2d%7.4f"
    std::string initialLineBearingZero; // "%03d%02d%7.4f"
    std::string skewAngle;
    std::string skewAngleZero;
    std::string gridUnits; // "%1d%-24s%15.12f": unit number, name, factor
    std::string gridUnitName;
    std::string gridUnitFactor14; // "%14.8f"
    std::string gridUnitFactor15; // "%15.12f"
    std::string heightUnits;      // "%d%-24s%15.12f"
    // At least one of the three shifts is not available.
    bool transformationsIncomplete = false;

    std::vector<std::string> problems;

private:
    void MakeDatumTexts(const UkooaGeodeticData& data);
    void MakeShifts(const UkooaGeodeticData& data);
    void MakeProjectionTexts(const UkooaGeodeticData& data, int code);
    void MakeStandardParallels(const UkooaGeodeticData& data, int code);
    void MakeGridOrigin(const UkooaGeodeticData& data, int code);
    void MakeSkewTexts(const UkooaGeodeticData& data);
    void MakeUnitTexts(const UkooaGeodeticData& data);
    // The parameter, or none with a problem naming it.
    bool Parameter(const UkooaGeodeticData& data, int code, double& value);
};

} // namespace Domain
