#include "survey/P698FileBuilder.h"

#include "survey/P698BinGrid.h"
#include "survey/UkooaGeodeticsStrings.h"
#include "survey/epsg/EpsgDefinitions.h"
#include "survey/epsg/EpsgEntities.h"
#include "survey/epsg/EpsgUtils.h"
#include "utils/FieldFormat.h"
#include "utils/StringUtils.h"

namespace Domain {

P698FileBuilder::P698FileBuilder(App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms)
    : UkooaFileBuilderBase(FileType, lineWriter, parms) {}

void P698FileBuilder::FormatHeaderRecord(std::string_view code, std::string_view caption,
                                         std::string_view value) {
    WriteHeaderLine(Utils::PadString(code, 6, false) + Utils::PadString(caption, 26, false) +
                    Utils::PadString(value, 48, false));
}

void P698FileBuilder::WriteSurveyHeaderRecords(const UkooaHeaderData& header) {
    WriteHeaderRecord("H0100", "3D Survey Name", header.surveyName);
    WriteHeaderRecord("H0200", "Bin Grid Descriptor", header.binGridDescriptor);
}

void P698FileBuilder::WriteGeodeticHeaderRecords(const UkooaGeodeticData& geodetics,
                                                 const UkooaGeodeticsStrings& s) {
    WriteHeaderRecord("H0300", "Geodetic Datum Name", s.surveyDatumName);
    WriteHeaderRecord("H0400", "Ellipsoid-Axis-Inv Flat", s.surveyEllipsoidText);
    WriteHeaderRecord("H0500", "Projection Method", s.projectionType);
    WriteHeaderRecord("H0510", "Projection Zone Name", s.projectionZone);
    if (!s.standardParallels.empty())
        WriteHeaderRecord("H0520", "Lat of Std Par (dms)", s.standardParallels);
    if (!s.centralMeridian.empty())
        WriteHeaderRecord("H0530", "Lon of CM (dms E/W)", s.centralMeridian);
    WriteHeaderRecord("H0540", "Map Grid Origin (dms N/E)", s.gridOriginLatLonSpaced);
    WriteHeaderRecord("H0550", "Map Grid Origin (E,N)", s.gridOriginENWide);
    if (!s.scaleFactor.empty()) {
        WriteHeaderRecord("H0560", "Map Grid Scale Factor", s.scaleFactor);
        WriteHeaderRecord("H0570", "Lat/Lon of Sc Fact (dms)", s.gridOriginLatLonSpaced);
    }
    if (!s.initialLineBearing.empty()) {
        WriteHeaderRecord("H0582", "Bearing of Ini Line(dms)", s.initialLineBearing);
        WriteHeaderRecord("H0590", "Skew to Rectified (dms)", s.skewAngle);
    }
    WriteHeaderRecord("H0600", "Descr of Linear Units",
                      Utils::PadString("1 " + s.gridUnitName, 26, false) + s.gridUnitFactor15);
    WriteHeaderRecord("H0700", "Descr of Angular Units", "1  Degrees");
    if (geodetics.binGrid)
        WriteBinGridRecords(geodetics);
}

void P698FileBuilder::WriteBinGridRecords(const UkooaGeodeticData& geodetics) {
    const P698BinGrid grid(*geodetics.binGrid, geodetics);
    // A value too wide for its columns loses decimals; one that is too wide even so is reported.
    const auto fitted = [this](double value, int width, int decimals) {
        std::string text = UkooaRecordText::FittedFixed(value, width, decimals);
        if (text.size() > static_cast<size_t>(width))
            ReportUnfit(text);
        return text;
    };
    const auto number = [&](int code, int width, int decimals) {
        return fitted(grid.Value(code), width, decimals);
    };
    const auto record = [&](const char* code, const char* caption, std::initializer_list<int> used,
                            const std::string& value) {
        WriteHeaderRecord(code, caption, grid.Known(used) ? value : UkooaGeodeticsStrings::NotAvailable);
    };
    record("H0800", "Bin Grid Origin (Io,Jo)", {8733, 8734}, number(8733, 11, 4) + " " + number(8734, 11, 4));
    record("H0900", "Bin Grid Origin (E,N)", {8735, 8736},
           number(8735, 12, 2) + "E " + number(8736, 12, 2) + "N");
    record("H1000", "Scale Factor at (I,J)", {8737},
           number(8737, 12, 10) + " " + fitted(geodetics.binGridNodeI, 11, 4) + " " +
               fitted(geodetics.binGridNodeJ, 11, 4));
    record("H1100", "Nom Bin Width on I axis", {8738}, number(8738, 8, 4));
    record("H1150", "Nom Bin Width on J axis", {8739}, number(8739, 8, 4));
    record("H1200", "Grid Bear J axis (dms)", {8740}, P698BinGrid::BearingText(grid.Value(8740)));
    record("H1300", "Bin Node Increment I axis", {8741}, number(8741, 9, 3));
    record("H1350", "Bin Node Increment J axis", {8742}, number(8742, 9, 3));
    ReportProblems(grid.Problems());
}

void P698FileBuilder::WriteEpsgHeaderRecords(const UkooaEpsgIdentification& identification) {
    const EPSG::Crs* crs = identification.projectedCrs;
    if (!crs || !EPSG::IsEpsgCode(crs->Code()))
        return;
    WriteHeaderRecord("H8002", "EPSG Projected CS Name", crs->Name());
    WriteHeaderRecord("H8003", "EPSG Projected CS Code", EPSG::Entity::GetCodeText(crs));
    WriteHeaderRecord("H8006", "EPSG Database Version",
                      EPSG::StripAuthorityPrefix(identification.datasetVersion));
}

} // namespace Domain
