#include "survey/SPSFileBuilder.h"

#include "survey/UkooaGeodeticsStrings.h"
#include "survey/UkooaTimeCarry.h"
#include "utils/DateTimeUtils.h"
#include "utils/FieldFormat.h"
#include "utils/StringUtils.h"

#include <string_view>

namespace Domain {

namespace {

constexpr std::string_view SemicolonCodes =
    "H00 H01 H02 H021 H022 H03 H04 H05 H06 H07 H08 H09 H10 H11 H13 H15 H16 H17 H18 H19 H31";
constexpr std::string_view SemicolonGroups = "H4 H6 H7";

bool TakesSemicolon(std::string_view code) {
    return SemicolonCodes.find(code) != std::string_view::npos ||
           SemicolonGroups.find(code.substr(0, 2)) != std::string_view::npos;
}

std::string HeaderField(std::string_view text, int width) {
    return Utils::PadString(text.empty() ? std::string_view(" ") : text, width, false);
}

// The seismic datum is a height: a value beyond four columns prints blank, as an absent one does.
std::string SeismicDatum(const UkooaPointRecord& point) {
    if (!point.hasSeismicDatum || point.seismicDatum < -999 || point.seismicDatum > 9999)
        return "    ";
    return Utils::FormatInt(point.seismicDatum, 4);
}

char StateCharacter(int state) {
    return state >= 0 && state <= 2 ? static_cast<char>('0' + state) : ' ';
}

bool IsDayOfYear(const UkooaTime& time) {
    return time.year >= 1 && time.year <= 9999 && time.dayOfYear >= 1 &&
           time.dayOfYear <= (TDateTime::IsLeapYear(time.year) ? 366 : 365);
}

} // namespace

SPSFileBuilder::SPSFileBuilder(int fileType, App::StreamWriter* lineWriter,
                               const UkooaFileBuilderParms& parms)
    : UkooaFileBuilderBase(fileType, lineWriter, parms) {}

void SPSFileBuilder::FormatHeaderRecord(std::string_view code, std::string_view caption,
                                        std::string_view value) {
    std::string text(value);
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 33)
        text.pop_back();
    if (TakesSemicolon(code))
        text += ';';
    WriteHeaderLine(HeaderField(code, 4) + HeaderField(caption, 28) + HeaderField(text, 48));
}

void SPSFileBuilder::WriteSurveyHeaderRecords(const UkooaHeaderData& header) {
    WriteHeaderRecord("H00", "SPS format version num.",
                      IsSPS2() ? "SPS 2.1" : "SPS001,01.10.90(Shell EP 90-2935)");
    WriteHeaderRecord("H01", "Description of survey area", header.surveyArea);
    WriteHeaderRecord("H02", "Date of survey", header.surveyDate);
    WriteHeaderRecord("H021", "Post-plot date of issue", IssueDate(header));
    WriteHeaderRecord("H022", "Tape/disk identifier", header.tapeVersion);
    if (IsSPS2())
        WriteHeaderRecord("H023", "Line sequence number", Utils::FormatInt(header.lineSequenceNumber, 5));
    WriteHeaderRecord("H03", "Client", header.client);
    WriteHeaderRecord("H04", "Geophysical contractor", header.geophysicalContractor);
    WriteHeaderRecord("H05", "Positioning contractor", header.positioningContractor);
    WriteHeaderRecord("H06", "Pos. proc. contractor", header.positioningProcessing);
    WriteHeaderRecord("H07", "Field computer system(s)", header.fieldComputerSystems);
    WriteHeaderRecord("H08", "Coordinate location", header.coordinateLocation);
    WriteHeaderRecord("H09", "Offset from coord. location",
                      header.offsetFromCoordinateLocation.empty() ? "None"
                                                                  : header.offsetFromCoordinateLocation);
    WriteHeaderRecord("H10", "Clock time w.r.t. GMT", header.clockTime);
    WriteHeaderRecord("H11", "Spare", "");
}

void SPSFileBuilder::WriteGeodeticHeaderRecords(const UkooaGeodeticData& geodetics,
                                                const UkooaGeodeticsStrings& s) {
    WriteHeaderRecord("H12", "Geodetic datum, spheroid", s.surveyDatumText);
    WriteHeaderRecord("H13", "Spare", "");
    WriteHeaderRecord("H14", "Geodetic datum parameters", s.surveyToWgs84Wide);
    WriteHeaderRecord("H15", "Spare", "");
    WriteHeaderRecord("H16", "Spare", "");
    WriteHeaderRecord("H17", "Vertical datum description", s.verticalDatum);
    for (const std::string& comment : geodetics.comments)
        WriteComment(comment + ";");
    WriteHeaderRecord("H18", "Projection type", s.projectionType);
    if (s.projectionZone != UkooaGeodeticsStrings::NotAvailable)
        WriteHeaderRecord("H19", "Projection zone", s.projectionZone);
    WriteHeaderRecord("H20", "Description of grid units", s.gridUnitName);
    WriteHeaderRecord("H201", "Factor to metre", s.gridUnitFactor14);
    if (!s.standardParallelsZero.empty())
        WriteHeaderRecord("H210", "Lat of standard parallel(s)", s.standardParallelsZero);
    if (!s.centralMeridianZero.empty())
        WriteHeaderRecord("H220", "Long. of central meridian", s.centralMeridianZero);
    WriteHeaderRecord("H231", "Grid origin (lat, lon)", s.gridOriginLatLonZero);
    WriteHeaderRecord("H232", "Grid coord. at origin (E, N)", s.gridOriginEN);
    if (!s.scaleFactor.empty()) {
        WriteHeaderRecord("H241", "Scale factor", s.scaleFactor);
        WriteHeaderRecord("H242", "Lat., long. scale factor", s.gridOriginLatLonZero);
    }
    if (!s.initialLineBearingZero.empty()) {
        WriteHeaderRecord("H257", "Circular bearing of H256", s.initialLineBearingZero);
        WriteHeaderRecord("H259", "Angle from skew", s.skewAngleZero);
    }
    if (s.transformationsIncomplete)
        WriteDatumTransformations(geodetics);
}

UkooaRecordText SPSFileBuilder::FormatPointRecord(const UkooaPointRecord& point) {
    if (Parms().spsShortRecords)
        return FormatShortRecord(point);
    if (Parms().separateTimeRecords && point.hasPreciseTime)
        return FormatTimeRecord(point);
    return FormatNormalRecord(point);
}

void SPSFileBuilder::AppendGrid(UkooaRecordText& record, const UkooaPointRecord& point) const {
    const int decimals = Parms().spsWholeCoordinates ? 0 : 1;
    record.Fixed(point.easting, 9, decimals).Fixed(point.northing, 10, decimals);
}

// Depths, the seismic datum and the elevation are heights: a value too large for its columns prints blank
// rather than pushing the columns after it out of place.
UkooaRecordText SPSFileBuilder::FormatNormalRecord(const UkooaPointRecord& point) const {
    UkooaRecordText record;
    record.Char(point.recordId);
    if (IsSPS2())
        record.Right(point.lineName, 10).Fixed(point.pointNumber, 10, 2).Text("  ");
    else
        record.Left(point.lineName, 16).Fixed(point.pointNumber, 8, 0);
    record.Int(point.pointIndex, 1).Char(point.pointCode[0]).Char(point.pointCode[1]).Text("    ");
    record.Text(FormatHeightField(point.pointDepth, 4, true)).Text(SeismicDatum(point)).Text("  ");
    record.Text(FormatHeightField(point.waterDepth, IsSPS2() ? 6 : 4, true));
    AppendGrid(record, point);
    record.Text(FormatHeightField(point.elevation, 6, true));
    if (!Parms().spsExtended)
        return record.Append(FormatDayTime(point.time));
    UkooaTime time = point.time;
    long long microseconds = 0;
    if (!RoundFractionToMicroseconds(time, microseconds))
        record.MarkUnfit();
    record.Append(FormatDayTime(time));
    AppendExtendedTail(record, point, microseconds);
    return record;
}

void SPSFileBuilder::AppendExtendedTail(UkooaRecordText& record, const UkooaPointRecord& point,
                                        long long microseconds) const {
    record.Char(point.tailCode).IntZero(microseconds, 6);
    record.Int(point.tailValues[0], 5).IntZero(point.tailValues[1], 3).IntZero(point.tailValues[2], 2);
    for (const int state : point.tailStates)
        record.Char(StateCharacter(state));
    record.Right(
        point.tailLast == UkooaPointRecord::NoTailValue ? std::string() : std::to_string(point.tailLast), 5);
}

UkooaRecordText SPSFileBuilder::FormatShortRecord(const UkooaPointRecord& point) const {
    UkooaRecordText record;
    record.Char(point.recordId);
    if (IsSPS2())
        record.Left(point.lineName, 10).Fixed(point.pointNumber, 10, 2).Text("  1");
    else
        record.Left(point.lineName, 16).Fixed(point.pointNumber, 8, 0).Text("1");
    record.Char(point.pointCode[0]).Char(point.pointCode[1]).Text("        ").Text(SeismicDatum(point));
    record.Text(IsSPS2() ? "        " : "      ");
    AppendGrid(record, point);
    return record;
}

UkooaRecordText SPSFileBuilder::FormatTimeRecord(const UkooaPointRecord& point) const {
    UkooaRecordText record;
    record.Char('C')
        .Left(Parms().timeRecordTag, 7)
        .Fixed(point.pointNumber, 10, 2)
        .Text(std::string(16, ' '));
    UkooaTime time = point.time;
    long long microseconds = 0;
    const bool rounded = RoundSecondsToMicroseconds(time, microseconds);
    int month = 0;
    int day = 0;
    if (IsDayOfYear(time))
        Utils::DayOfYearToMonthDay(time.year, time.dayOfYear, month, day);
    else
        record.MarkUnfit();
    record.IntZero(time.year, 4)
        .IntZero(month, 2)
        .IntZero(day, 2)
        .IntZero(time.hour, 2)
        .IntZero(time.minute, 2);
    return record.FixedZero(rounded ? static_cast<double>(microseconds) / 1e6 : point.time.seconds, 9, 6);
}

} // namespace Domain
